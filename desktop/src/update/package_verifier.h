#pragma once
// The signature check of a downloaded update package.
#include <string_view>

#include "core/result.h"

namespace orvik {

// Verifies `package` with minisign: `signature_base64` is the base64 text of
// the signature file, `public_key_base64` that of the public-key file. When
// the (signed) trusted comment names a version, it must be the version the
// endpoint announced.
Status verify_update_package(std::string_view package, std::string_view signature_base64,
                             std::string_view public_key_base64, std::string_view announced_version);

}  // namespace orvik
