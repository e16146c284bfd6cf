// A history like the service delivers, for the page's benchmarks: comments and posts with a
// compact `raw` subset, the same for every run of a benchmark.
import type { ContentItem } from "../../ui/engine/index.ts";

const words = ["phone", "privacy", "old", "number", "address", "work", "game", "photo", "please", "thanks", "city", "moved"];

/** A history like the service delivers: comments and posts with a compact `raw` subset. */
export function sampleItems(count: number): ContentItem[] {
  let seed = 7;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const start = Date.UTC(2023, 0, 1);
  return Array.from({ length: count }, (_, index) => {
    const post = random() < 0.25;
    const id = `${post ? "t3" : "t1"}_${(100000 + index).toString(36)}`;
    const body = Array.from({ length: 20 + Math.floor(random() * 30) }, () => words[Math.floor(random() * words.length)]).join(" ");
    return {
      id,
      remoteId: id,
      service: "reddit" as const,
      accountId: "reddit-live:sample_user",
      type: post ? ("post" as const) : ("comment" as const),
      ...(post ? { title: `A question about my ${words[index % words.length]}` } : {}),
      body,
      location: `r/${words[Math.floor(random() * words.length)]}`,
      createdAt: new Date(start + index * 3_600_000).toISOString(),
      score: Math.floor(random() * 200),
      replies: Math.floor(random() * 12),
      raw: {
        permalink: `/r/${words[index % words.length]}/comments/${id}/`,
        link_id: `t3_${(50000 + index).toString(36)}`,
        parent_id: `t3_${(50000 + index).toString(36)}`,
        edited: false,
        archived: false,
        is_self: true,
        url: `https://www.reddit.com/r/${words[index % words.length]}/comments/${id}/`,
      },
    };
  });
}
