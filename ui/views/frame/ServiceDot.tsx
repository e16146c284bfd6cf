/** A small dot in the colour of a service, or neutral without one. */
export function ServiceDot({ service }: { service?: string | undefined }) {
  const kind = service === "reddit" || service === "discord" ? service : "none";
  return <span class={`service-dot service-dot-${kind}`} aria-hidden="true" />;
}
