// Starting a provider sign-in: the service makes the sign-in session, the desktop shell opens the
// sign-in window. The interface learns that sign-in finished by polling the service's status.

import { shellBridge } from "../shell-bridge";
import { localApiRequest } from "./request";
import type { SignInStart } from "./types";

/**
 * Asks the service to start a sign-in for the provider, then has the shell open its window.
 * Resolves once the window is open. Throws "Tidora sign-in must be opened from the desktop app."
 * outside the desktop shell (after the start request), the shell's error message when it fails
 * with an error object, and "Unable to open Tidora sign-in window." for any other refusal.
 */
export async function startProviderSignIn(provider: string): Promise<void> {
  const start = await localApiRequest<SignInStart>(`/api/auth/${encodeURIComponent(provider)}/start`, {
    method: "POST",
    body: "{}",
  });
  const bridge = shellBridge();
  if (bridge === undefined) throw new Error("Tidora sign-in must be opened from the desktop app.");
  try {
    await bridge.invoke("open_embedded_authenticator", {
      provider: start.provider,
      url: start.url,
      title: start.title,
      completionPrefixes: start.completionPrefixes,
    });
  } catch (error) {
    if (error instanceof Error) throw error;
    throw new Error("Unable to open Tidora sign-in window.");
  }
}

/** `startProviderSignIn` for Reddit. */
export function startRedditSignIn(): Promise<void> {
  return startProviderSignIn("reddit");
}
