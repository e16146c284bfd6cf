// The two request functions every call to the local API service goes through. They keep no state
// between calls; several requests may be in flight at once. Nothing is retried here.

import type { JsonObject, LocalRequestInit } from "./types";

/** The local API service's base address, fixed at build time. */
export const localApiBase: string = __TIDORA_API_BASE__;

/** How long a local history request may take, from sending until its body has been read. */
export const localHistoryTimeoutMs = 6000;

/** The message of a history request abandoned after the time limit. */
export const historyTimeoutMessage = "Local history did not respond in time.";

/**
 * A failed answer of the local API service. The message is the text to show; the status and the
 * parsed body let a caller recognise an expected answer, such as an edit Reddit can never apply.
 */
export class LocalApiError extends Error {
  readonly status: number;
  readonly body: JsonObject;

  constructor(message: string, status: number, body: JsonObject) {
    super(message);
    this.name = "LocalApiError";
    this.status = status;
    this.body = body;
  }
}

function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

async function readJsonObject(response: Response): Promise<JsonObject> {
  const text = await response.text();
  try {
    const parsed: unknown = JSON.parse(text);
    return isJsonObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

function failureMessage(status: number, body: JsonObject): string {
  const error = body["error"];
  if (error === undefined || error === null) return `Tidora API request failed: ${status}`;
  return typeof error === "string" ? error : JSON.stringify(error);
}

// The request as every call sends it: the same headers, so the service's origin checks treat a
// download like any other call.
function sendLocalRequest(path: string, init: LocalRequestInit): Promise<Response> {
  const headers = new Headers({ "Content-Type": "application/json" });
  for (const [name, value] of Object.entries(init.headers ?? {})) headers.set(name, value);
  const request: RequestInit = { method: init.method ?? "GET", headers };
  if (init.body !== undefined) request.body = init.body;
  if (init.signal !== undefined) request.signal = init.signal;
  return fetch(`${localApiBase}${path}`, request);
}

/**
 * A streamed answer of the local API service read whole into a Blob (a file to save), sent with the
 * headers of every other call. A status outside 200-299 throws a `LocalApiError` as
 * `localApiRequest` does. Reading the stream never blocks the page.
 */
export async function localApiDownload(path: string, init: LocalRequestInit = {}): Promise<Blob> {
  const response = await sendLocalRequest(path, init);
  if (response.status < 200 || response.status > 299) {
    const body = await readJsonObject(response);
    throw new LocalApiError(failureMessage(response.status, body), response.status, body);
  }
  return response.blob();
}

/**
 * Sends one request to the local API service with `Content-Type: application/json` (the caller's
 * headers win on a clash) and resolves to the answer's JSON object; a body that is not a JSON
 * object counts as an empty one. A status outside 200-299 throws a `LocalApiError` whose message is
 * the answer's `error`, else "Tidora API request failed: <status>". A service that cannot be reached
 * throws the network layer's own error.
 */
export async function localApiRequest<T extends JsonObject = JsonObject>(
  path: string,
  init: LocalRequestInit = {},
): Promise<T> {
  const response = await sendLocalRequest(path, init);
  const body = await readJsonObject(response);
  if (response.status < 200 || response.status > 299) {
    throw new LocalApiError(failureMessage(response.status, body), response.status, body);
  }
  return body as T;
}

/**
 * `localApiRequest` for a call whose success answer its caller has no use for (a run's steps for
 * one item): a status within 200-299 resolves without parsing the answer, which spares the page a
 * good share of its work per request over a long run. The unread body is cancelled: a browser keeps
 * the buffer of every answer whose body is neither read nor cancelled (Chromium a shared-memory
 * region each) for as long as the page lives, so a long run's answers would pile up until requests
 * fail. A failure throws as `localApiRequest` does.
 */
export async function localApiSend(path: string, init: LocalRequestInit = {}): Promise<void> {
  const response = await sendLocalRequest(path, init);
  if (response.status >= 200 && response.status <= 299) {
    void response.body?.cancel().catch(() => undefined);
    return;
  }
  const body = await readJsonObject(response);
  throw new LocalApiError(failureMessage(response.status, body), response.status, body);
}

/**
 * `localApiRequest` for the local history (saved copies, job logs, recorded runs) under a limit of
 * 6000 ms from sending until the body is read; past it the request is cancelled and throws
 * "Local history did not respond in time.". A caller's own signal takes the place of the limit.
 * The timer is cleared however the request ends.
 */
export async function localHistoryRequest<T extends JsonObject = JsonObject>(
  path: string,
  init: LocalRequestInit = {},
): Promise<T> {
  if (init.signal !== undefined) return localApiRequest<T>(path, init);
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, localHistoryTimeoutMs);
  try {
    return await localApiRequest<T>(path, { ...init, signal: controller.signal });
  } catch (error) {
    if (timedOut) throw new Error(historyTimeoutMessage);
    throw error;
  } finally {
    clearTimeout(timer);
  }
}
