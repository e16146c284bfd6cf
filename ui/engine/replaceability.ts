// Which items can never have their text replaced. Reddit never lets anyone edit a link, image,
// video or gallery post: it has a title and a link or media, and neither can be changed. A
// Replace + delete run deletes such a post without a replacement (or leaves it, when the person
// chooses so); a Replace-only run counts it apart as "cannot be replaced" and sends nothing for it.
// Known from the item itself (the service's `raw.is_self` and `raw.post_kind`), so a plan can say
// so before anything runs. An item whose kind is unknown (no `raw`) is tried as editable: a refused
// edit then skips it, and never falls through to a delete.

import type { ContentItem } from "./records";

/** The kinds of post Reddit never lets anyone edit. */
export type UnreplaceableKind = "link" | "image" | "video" | "gallery";

const kinds: readonly UnreplaceableKind[] = ["link", "image", "video", "gallery"];

/** What a Replace + delete job does with posts that cannot be replaced: delete them, or leave them. */
export type UnreplaceableChoice = "delete" | "leave";

/** The kind of a post Reddit never lets anyone edit, or undefined for an item that may be edited. */
export function unreplaceableKind(item: ContentItem): UnreplaceableKind | undefined {
  if (item.type !== "post" || item.service !== "reddit") return undefined;
  const raw = item.raw;
  if (raw === undefined || raw["is_self"] !== false) return undefined;
  const kind = raw["post_kind"];
  return kinds.includes(kind as UnreplaceableKind) ? (kind as UnreplaceableKind) : "link";
}

/** True for a post whose text Reddit never lets anyone replace. */
export function cannotBeReplaced(item: ContentItem): boolean {
  return unreplaceableKind(item) !== undefined;
}

/** Posts that cannot be replaced, per kind. */
export type UnreplaceableCounts = Record<UnreplaceableKind, number>;

/** A count of zero for every kind. */
export function noUnreplaceable(): UnreplaceableCounts {
  return { link: 0, image: 0, video: 0, gallery: 0 };
}

/** The sum of the counts. */
export function unreplaceableTotal(counts: UnreplaceableCounts): number {
  return counts.link + counts.image + counts.video + counts.gallery;
}

/** "link and image posts", "video posts": the kinds that occur, for a sentence. */
export function unreplaceableNoun(counts: UnreplaceableCounts, total = unreplaceableTotal(counts)): string {
  const present = kinds.filter((kind) => counts[kind] > 0);
  if (present.length === 0) return total === 1 ? "post" : "posts";
  const names = present.length === 1 ? present[0] : `${present.slice(0, -1).join(", ")} and ${present.at(-1)}`;
  return `${names} ${total === 1 ? "post" : "posts"}`;
}

/** Why Reddit will not replace the text of an item of this kind; one sentence for records. */
export function unreplaceableReason(kind: UnreplaceableKind): string {
  const article = kind === "image" ? "an" : "a";
  const what = kind === "link" ? "link" : "media";
  return `Cannot be replaced: this is ${article} ${kind} post, and Reddit never lets anyone edit ${article} ${kind} post's title or ${what}.`;
}
