// Recognising failures of the local service that are worth waiting out (a sign-in not yet
// finished, a busy or briefly unavailable database).

const retryableTexts = [
  "No logged-in Reddit session",
  "database is locked",
  "SQLITE_BUSY",
  "temporarily unavailable",
  "database disk image is malformed",
  "file is not a database",
  "unable to open database",
].map((text) => text.toLowerCase());

/** True when the message names a passing local condition, compared without regard to case. */
export function isRetryableLocalError(message: string): boolean {
  const lower = message.toLowerCase();
  return retryableTexts.some((text) => lower.includes(text));
}
