// The capabilities every connector shares; only editing differs between services.

import type { ConnectorCapabilities } from "./connector";

/** The capabilities of a connector that can or cannot edit. */
export function connectorCapabilities(canEdit: boolean): ConnectorCapabilities {
  return {
    canArchive: true,
    canEdit,
    canDelete: true,
    canSchedule: true,
    supportsOfficialApi: true,
    needsBrowserAutomation: false,
  };
}
