// Request helpers shared by the handlers: bounded whole-number parameters, text members of a body.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/status.h"
#include "http/api_server.h"

namespace tidora::service::http {

// The parameter `name` as a whole number: `fallback` when absent or empty, clamped to [min, max];
// a value that is not a whole number is bad input naming the parameter.
Result<int> int_param(const ApiRequest& req, const std::string& name, int fallback, int min, int max);

// The whole number captured from the path at `index` (1 for the first capture): `otherwise` when
// it is empty, longer than 18 digits or not digits (the message names what was not found).
Result<std::int64_t> path_number(const ApiRequest& req, size_t index, const Status& otherwise);

// The parameter `name` as a whole number it must have; bad input naming it when absent or not one.
Result<std::int64_t> required_whole_param(const ApiRequest& req, const std::string& name);

// A text member of the body; bad input naming it when missing or not a text.
Result<std::string> text_member(const ApiRequest& req, const std::string& name);

// Two text members of the body, read in order: the first one missing or not a text is the error.
Result<std::pair<std::string, std::string>> text_members(const ApiRequest& req, const std::string& first,
                                                         const std::string& second);

}  // namespace tidora::service::http
