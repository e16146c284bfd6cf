// Text tests used by plans and the runner: normalising a body, recognising a placeholder that is
// already in place, and spotting a link or domain in a replacement text.

import { defaultReplacementText } from "./records";

/** The text trimmed, inner white-space runs made one space, lower-cased (locale-independent). */
export function normalizeText(text: string): string {
  return text.trim().replace(/\s+/g, " ").toLowerCase();
}

// The white space of JavaScript's trim and \s, so the quick count below agrees with normalizeText.
function isWhiteSpace(code: number): boolean {
  return (
    (code >= 0x09 && code <= 0x0d) ||
    code === 0x20 ||
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

// True when the text holds more than `limit` code units other than white space. Lower-casing
// never shortens a text, so such a body cannot normalise to a placeholder of `limit` units.
function hasMoreContentThan(text: string, limit: number): boolean {
  let content = 0;
  for (let index = 0; index < text.length; index += 1) {
    if (!isWhiteSpace(text.charCodeAt(index))) {
      content += 1;
      if (content > limit) return true;
    }
  }
  return false;
}

/**
 * A test for bodies that already carry a placeholder: the default one or the given one, compared
 * normalised. The placeholders are normalised once and long bodies are ruled out without being
 * normalised, so the test is cheap over many bodies.
 */
export function placeholderTest(placeholder: string = defaultReplacementText): (body: string) => boolean {
  const wanted = normalizeText(defaultReplacementText);
  const own = normalizeText(placeholder);
  const longest = Math.max(wanted.length, own.length) + variationTagLength;
  return (body: string) => {
    if (hasMoreContentThan(body, longest)) return false;
    const normalized = normalizeText(body);
    if (normalized === "") return false;
    if (normalized === wanted || normalized === own) return true;
    const bare = normalized.replace(variationTag, "");
    return bare !== normalized && bare !== "" && (bare === wanted || bare === own);
  };
}

/**
 * The ending a varied replacement text carries (see `variedReplacement`): a middle dot and four
 * letters or digits. Recognised on any placeholder, so a varied text counts as already replaced.
 */
const variationTag = / \u00b7 [a-z0-9]{4}$/;
const variationTagLength = 6;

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
