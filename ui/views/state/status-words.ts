// How account status words and dates are shown on the account screens.

/** The colour class of a status word: green, blue, red, grey or neutral. */
export function statusTone(status: string): "connected" | "needs-auth" | "deleted" | "disabled" | "neutral" {
  switch (status) {
    case "connected":
    case "ready":
      return "connected";
    case "needs-auth":
    case "edited":
      return "needs-auth";
    case "deleted":
      return "deleted";
    case "disabled":
      return "disabled";
    default:
      return "neutral";
  }
}

/** "Jun 19, 2026" for the local calendar date of a timestamp; "-" when there is none or it is unreadable. */
export function dateLabel(timestamp: string | undefined): string {
  if (timestamp === undefined || timestamp === "") return "-";
  const time = new Date(timestamp);
  if (Number.isNaN(time.getTime())) return "-";
  return time.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
}
