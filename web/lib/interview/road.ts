import { findDeskhost } from "../../bridge/deskhost";

/**
 * How routes and clip uploads travel, fixed when the page loads: through the
 * bridge inside the desktop shell, else with the browser's own fetch to the
 * page's origin under IV_API_PREFIX (a development proxy to the interview service).
 */
export type Road = "bridge" | "fetch";

export const IV_API_PREFIX = "/iv-api";

export const ROAD: Road = findDeskhost() ? "bridge" : "fetch";
