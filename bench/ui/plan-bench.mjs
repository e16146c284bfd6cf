// Benchmark: building the cleanup plan and its key over 10,000 and 100,000 loaded items, as the
// editor does on every keystroke. The engine is bundled with Vite and imported from the bundle, so it
// runs under plain Node exactly as written.
// Prints one line per figure: NAME VALUE UNIT.
//
//   node bench/ui/plan-bench.mjs

import { join } from "node:path";
import { bundleUiModule, importBundle, uiDir } from "../lib/bundle-ui-module.mjs";

const bundle = await bundleUiModule({ entry: join(uiDir, "engine/index.ts"), prefix: "tidora-plan-bench-" });
let engine;
try {
  engine = await importBundle(bundle.files.es);
} finally {
  await bundle.cleanup();
}
const { buildCleanupPlan, makePlanKey, defaultCleanupJob } = engine;

// A deterministic history: four accounts' aliases, posts and comments over three years, bodies of
// a sentence or two, and some items an earlier run already replaced.
function makeItems(count) {
  let seed = 42;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const words = ["phone", "privacy", "old", "number", "address", "work", "game", "photo", "link", "please", "thanks", "city"];
  const accounts = ["reddit-live:alice", "reddit:alice", "u/Alice", "reddit-live:bob"];
  const start = Date.UTC(2022, 0, 1);
  const span = 3 * 365 * 24 * 3600 * 1000;
  const items = [];
  for (let index = 0; index < count; index += 1) {
    const type = random() < 0.3 ? "post" : "comment";
    const sentence = Array.from({ length: 8 + Math.floor(random() * 20) }, () => words[Math.floor(random() * words.length)]).join(" ");
    items.push({
      id: `${type === "post" ? "t3" : "t1"}_${index.toString(36)}`,
      remoteId: `${type === "post" ? "t3" : "t1"}_${index.toString(36)}`,
      service: "reddit",
      accountId: accounts[Math.floor(random() * accounts.length)],
      type,
      title: type === "post" ? `Question about my ${words[index % words.length]}` : undefined,
      body: random() < 0.05 ? "Removed by Tidora." : sentence,
      location: `r/${words[Math.floor(random() * words.length)]}`,
      createdAt: new Date(start + Math.floor(random() * span)).toISOString(),
      score: Math.floor(random() * 100),
      raw: { permalink: `/r/x/comments/${index}`, is_self: true },
    });
  }
  return items;
}

function job(keyword, from = "2022-06-01") {
  const base = defaultCleanupJob();
  return {
    ...base,
    action: "editDelete",
    filters: { ...base.filters, accountId: "reddit-live:alice", from, to: "2024-06-30", keyword },
  };
}

// The same with every keep rule on: subreddits in and out, a score, an age and 200 items kept by hand.
function keepJob(keyword) {
  return {
    ...job(keyword),
    keep: {
      includeSubreddits: ["r/Phone", "privacy", "old", "number", "address", "work", "game", "photo"],
      excludeSubreddits: ["r/game"],
      minScore: 80,
      olderThanDays: 90,
      itemIds: Array.from({ length: 200 }, (_, index) => `t1_${(index * 37).toString(36)}`),
    },
  };
}

// Typing a keyword, then changing the first day (which changes every filter but the keyword).
const keystrokes = ["p", "ph", "pho", "phon", "phone", "phon", "pho", "ph", "p", ""];
const keystrokeJob = (run) => job(keystrokes[run % keystrokes.length]);
const keepRulesJob = (run) => keepJob(keystrokes[run % keystrokes.length]);
const firstDayJob = (run) => job("phone", `2022-06-${String(1 + (run % 28)).padStart(2, "0")}`);

function measure(items, runs, jobFor) {
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    const current = jobFor(run);
    const started = performance.now();
    const plan = buildCleanupPlan(current, items);
    const key = makePlanKey(plan.job, plan.items);
    times.push(performance.now() - started);
    if (key.length === 0) throw new Error("empty plan key");
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

for (const [count, label, runs] of [
  [10_000, "10k", 200],
  [100_000, "100k", 40],
]) {
  const items = makeItems(count);
  // The first build over fresh item objects reads every item's time once.
  const coldStart = performance.now();
  makePlanKey(job("phone"), buildCleanupPlan(job("phone"), items).items);
  const cold = performance.now() - coldStart;
  measure(items, 10, keystrokeJob); // warm-up
  const median = measure(items, runs, keystrokeJob);
  const filterChange = measure(items, runs, firstDayJob);
  console.log(`plan_build_and_key_${label}_median ${median.toFixed(2)} ms`);
  console.log(`plan_build_and_key_${label}_filter_change_median ${filterChange.toFixed(2)} ms`);
  measure(items, 10, keepRulesJob); // warm-up
  const keepRules = measure(items, runs, keepRulesJob);
  console.log(`plan_build_and_key_${label}_keep_rules_median ${keepRules.toFixed(2)} ms`);
  // A newly loaded list with the engine warm: every item is read for the first time.
  const fresh = makeItems(count);
  const freshStart = performance.now();
  makePlanKey(job("phone"), buildCleanupPlan(job("phone"), fresh).items);
  const newList = performance.now() - freshStart;
  console.log(`plan_build_and_key_${label}_first_build ${cold.toFixed(2)} ms`);
  console.log(`plan_build_and_key_${label}_new_list ${newList.toFixed(2)} ms`);
}
