// Who made the built-in avatar models and on what terms: shown under the
// avatar picker and written into each model's VRM meta by the generator
// (tools/avatars).

export const AVATAR_AUTHOR = "orvik 桌面指挥台";

/** The licence document the VRM permission fields below are read against. */
export const AVATAR_LICENSE_URL = "https://vrm.dev/licenses/1.0/";

export const AVATAR_COPYRIGHT = "© orvik 桌面指挥台。本项目自制的形象模型，随本软件按其许可提供。";

/** The picker's credit line. */
export const AVATAR_CREDIT = ["形象模型", "orvik 桌面指挥台自制", "随本软件许可提供", "允许修改"].join(" · ");
