// What the page takes from the one statement of a saved copy's shape that it shares with the
// service (formats/saved-copy.json): the file names of the saved-copy exports.
import format from "../../formats/saved-copy.json";
import type { ExportFormat } from "./api-client/control-endpoints";

/** The file a saved-copy export of each format is saved as (the service names its download the same). */
export const savedCopyExportFileNames: Readonly<Record<ExportFormat, string>> = format.exportFileNames;
