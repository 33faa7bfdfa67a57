// The console's version, from VERSION at the top of the tree: the one place
// it is written. The page learns it from the shell; tests standing in for
// the shell answer with it.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const APP_VERSION = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "..", "..", "VERSION"), "utf8").trim();
