#pragma once
// Reading described values from JSON and writing them to JSON:
//
//   reflection::ErrorContext errors([&] { return path; });
//   model::Versions versions;                       // holds the defaults
//   reflection::readJsonText(versions, text, errors);
//   for (const auto& [where, message] : errors.errors()) { LOG_ERROR(...) << where << ": " <<
//   message; }
//
//   std::string text = reflection::writeJsonText(reflection::toJson(versions));
//
// Reading never throws and never stops at the first problem: each problem is
// recorded as (path, message) and the value keeps what could be read. Keys
// match ignoring letter case, own fields before the base record's; absent
// members keep their values; JSON null empties an optional. Writing leaves out
// empty optionals and empty maps, writes every vector (also empty) and puts a
// record's own and base fields into one object. Any thread; no locks.

#include "common/src/reflection/Reflection.h"
