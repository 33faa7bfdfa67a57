/** The console's version, as VERSION at the top of the tree holds it. */
export const APP_VERSION: string;
