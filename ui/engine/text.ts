// Text tests used by plans and the runner: normalising a body, recognising a placeholder that is
// already in place, and spotting a link or domain in a replacement text.

import { defaultReplacementText } from "./records";

/** The text trimmed, inner white-space runs made one space, lower-cased (locale-independent). */
export function normalizeText(text: string): string {
  return text.trim().replace(/\s+/g, " ").toLowerCase();
}

/**
 * A test for bodies that already carry a placeholder: the default one or the given one, compared
 * normalised. The placeholders are normalised once, so the test is cheap over many bodies.
 */
export function placeholderTest(placeholder: string = defaultReplacementText): (body: string) => boolean {
  const wanted = normalizeText(defaultReplacementText);
  const own = normalizeText(placeholder);
  return (body: string) => {
    const normalized = normalizeText(body);
    return normalized !== "" && (normalized === wanted || normalized === own);
  };
}

/**
 * True when the body, normalised, is the default placeholder or the given one. False for an empty
 * or white-space-only body.
 */
export function isPlaceholderText(body: string, placeholder: string = defaultReplacementText): boolean {
  return placeholderTest(placeholder)(body);
}

const linkOrDomain = /\b(?:https?:\/\/|www\.|[a-z0-9-]+\.(?:app|co|com|dev|io|net|org)\b)/i;

/** True when the text holds an address (`http://`, `https://`, `www.`) or a name like `site.com`. */
export function containsLinkOrDomain(text: string): boolean {
  return linkOrDomain.test(text);
}
