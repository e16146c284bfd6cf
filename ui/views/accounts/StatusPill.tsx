import { statusTone } from "../state/status-words.ts";

/** A pill with a status word, each word capitalised, coloured by the word (or by `tone`). */
export function StatusPill({ status, tone }: { status: string; tone?: string }) {
  return <span class={`pill pill-${tone ?? statusTone(status)}`}>{status}</span>;
}
