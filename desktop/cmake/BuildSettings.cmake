# Build settings of the console: the service's addresses and the update key
# are deployment choices, so they live here as cache variables rather than
# as literals in the code. Generated into build_settings.h, with the version
# (ORVIK_APP_VERSION, read from VERSION by the top CMakeLists.txt).
set(ORVIK_APP_IDENTIFIER "cn.ravento.orvik.desktop" CACHE STRING "Application identifier (names the per-user folders)")
set(ORVIK_PRODUCT_NAME "orvik-desktop" CACHE STRING "Product name")
set(ORVIK_PACKAGE_DESCRIPTION "orvik 受控桌面指挥台（第一阶段：只读展示 + 受控 Intent）" CACHE STRING "Package description")
set(ORVIK_PACKAGE_MAINTAINER "orvik <packages@orvik.ravento.cn>" CACHE STRING "Who the packages name as their maintainer")
set(ORVIK_BUILTIN_API_BASE "https://cmdcenter.orvik.ravento.cn/" CACHE STRING "Built-in https API base of the command center")
set(ORVIK_BUILTIN_TRUSTED_ORIGINS "https://cmdcenter.orvik.ravento.cn;https://cmdcenter-staging.orvik.ravento.cn" CACHE STRING "The service's two built-in trusted https origins")
set(ORVIK_MOSS_LIVE_HOST "moss-live.orvik.ravento.cn" CACHE STRING "Host of the realtime speech service's wss endpoint (port 443)")
set(ORVIK_UPDATE_ENDPOINTS "https://updates.orvik.ravento.cn/desktop/latest.json;https://updates-mirror.orvik.ravento.cn/desktop/latest.json" CACHE STRING "Update endpoints, asked in order")
set(ORVIK_UPDATE_PUBKEY_RELEASE "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzc3Nzk4QTUzNzk3MjFDNgpSV1RHSVpjM3BaaDNOd2M5VUVjbWRvckx6cEhOb3FkeDc2akRldlpWN2ovMDdtWHNiMUVYdUJOSgo=")
set(ORVIK_UPDATE_PUBKEY "${ORVIK_UPDATE_PUBKEY_RELEASE}" CACHE STRING "Base64 text of the minisign public key file used to verify updates")
# An empty key verifies nothing; build folders made before the key existed
# still cache one.
if(ORVIK_UPDATE_PUBKEY STREQUAL "")
  set(ORVIK_UPDATE_PUBKEY "${ORVIK_UPDATE_PUBKEY_RELEASE}" CACHE STRING "Base64 text of the minisign public key file used to verify updates" FORCE)
endif()

# Where an install puts the console and its local agent, under the prefix: a
# folder of the program's own (its "resource folder": the agent's "sidecar"
# folder is beside the executable there, as in the build tree); bin/ holds a
# link to the console.
set(ORVIK_INSTALL_PROGRAMS "lib/orvik")
