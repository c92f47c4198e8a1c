// Values that more than one page needs.

// Must equal the native side's current terms version; compared byte for byte.
export const TERMS_VERSION = "2026-12-17";
export const TERMS_DISPLAY_DATE = "December 17, 2026";

export const SITE_URL = "https://vantle.app";
export const CHANGELOG_URL = `${SITE_URL}/changelog`;

export const DEFAULT_NOTICE_DURATION_MS = 15000;

// Shown when the vault loaded but the sync before it failed.
export const SYNC_WARNING = "Sync failed. Continuing with available vault data.";

// Domains of the vault service's cloud regions, as found in the server address.
export const EU_CLOUD_DOMAIN = "bitwarden.eu";
export const US_CLOUD_DOMAIN = "bitwarden.com";
