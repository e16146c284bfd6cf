import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ShellBridge } from "../index";
import { isInsideDesktopShell, startProviderSignIn, startRedditSignIn } from "../index";
import { useLocalApiServer } from "../test-support/use-local-api-server";

const server = useLocalApiServer();
beforeEach(() => {
  server.route("POST", "/api/auth/reddit/start", {
    body: {
      provider: "reddit",
      url: "https://www.reddit.com/api/v1/authorize?state=abc",
      title: "Sign in to Reddit",
      completionPrefixes: ["http://127.0.0.1:8787/api/auth/reddit/complete"],
      extra: true,
    },
  });
});
afterEach(() => {
  delete globalThis.__TIDORA_BRIDGE__;
});

function installBridge(invoke: ShellBridge["invoke"]): { name: string; args: Record<string, unknown> }[] {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  globalThis.__TIDORA_BRIDGE__ = {
    invoke: (name, args) => {
      calls.push({ name, args });
      return invoke(name, args);
    },
  };
  return calls;
}

describe("startProviderSignIn", () => {
  it("starts the sign-in with the service, then fails outside the desktop shell", async () => {
    expect(isInsideDesktopShell()).toBe(false);
    await expect(startRedditSignIn()).rejects.toThrow(/^Tidora sign-in must be opened from the desktop app\.$/);
    expect(server.requests.map((request) => `${request.method} ${request.url} ${request.body}`)).toEqual([
      "POST /api/auth/reddit/start {}",
    ]);
  });

  it("opens the sign-in window through the shell with the service's values", async () => {
    const calls = installBridge(async () => null);
    await expect(startProviderSignIn("reddit")).resolves.toBeUndefined();
    expect(calls).toEqual([
      {
        name: "open_embedded_authenticator",
        args: {
          provider: "reddit",
          url: "https://www.reddit.com/api/v1/authorize?state=abc",
          title: "Sign in to Reddit",
          completionPrefixes: ["http://127.0.0.1:8787/api/auth/reddit/complete"],
        },
      },
    ]);
  });

  it.each<[string, unknown, string]>([
    ["an error object", new Error("Window could not be created"), "Window could not be created"],
    ["a bare refusal text", "Unsupported auth provider: reddit", "Unable to open Tidora sign-in window."],
    ["nothing", undefined, "Unable to open Tidora sign-in window."],
  ])("reports a shell failure with %s", async (_name, reason, message) => {
    installBridge(() => Promise.reject(reason));
    await expect(startRedditSignIn()).rejects.toThrow(new RegExp(`^${message.replace(/\./g, "\\.")}$`));
  });

  it("passes the service's refusal on and opens no window", async () => {
    server.route("POST", "/api/auth/discord/start", { status: 400, body: { error: "Discord sign-in is not set up." } });
    const calls = installBridge(async () => null);
    await expect(startProviderSignIn("discord")).rejects.toThrow("Discord sign-in is not set up.");
    expect(calls).toEqual([]);
  });

  it("keeps the provider name inside its path segment", async () => {
    await expect(startProviderSignIn("../reddit/edit?x=")).rejects.toThrow();
    expect(server.requests[0]?.url).toBe("/api/auth/..%2Freddit%2Fedit%3Fx%3D/start");
  });
});
