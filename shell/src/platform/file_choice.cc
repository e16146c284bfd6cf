/*
 * Maps what a page's file input accepts to a dialog plan: a list made up only of export types gets
 * the export dialog, and one other entry, such as image/png beside application/zip, brings back
 * the plain chooser.
 */
#include "platform/file_choice.h"

#include <algorithm>

namespace tidora::shell::platform {

namespace {

// Exact, case-sensitive comparison: ".ZIP" is not an export type here.
bool is_export_type(const std::string& type) {
  return type == "application/zip" || type == "application/x-zip-compressed" || type == "text/csv" || type == ".zip" ||
         type == ".csv" || type == "*.zip" || type == "*.csv";
}

}  // namespace

FileChoice plan_file_choice(const std::vector<std::string>& accepted, bool multiple, const std::string& downloads,
                            const std::string& home) {
  FileChoice choice;
  choice.multiple = multiple;
  // all_of holds for an empty list, so without the emptiness check an input that accepts anything
  // would get the export dialog.
  const bool export_only = !accepted.empty() && std::all_of(accepted.begin(), accepted.end(), is_export_type);
  if (!export_only) {
    choice.title = multiple ? "Choose files" : "Choose a file";
    return choice;
  }
  choice.title = "Choose your Reddit data export";
  choice.folder = downloads.empty() ? home : downloads;
  choice.filter_name = "Reddit data export (ZIP or CSV)";
  // Both letter cases: a file system that tells them apart would hide "EXPORT.ZIP" otherwise.
  choice.patterns = {"*.zip", "*.ZIP", "*.csv", "*.CSV"};
  return choice;
}

}  // namespace tidora::shell::platform
