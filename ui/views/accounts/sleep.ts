// A pause inside a wait. Waits test their flag after every await, so a wait that is switched off
// during a pause stops when the pause ends and writes nothing.

/** Resolves after the given number of milliseconds. */
export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
