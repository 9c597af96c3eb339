#pragma once
// Rewrites applied to an incoming version-file JSON value before its record is
// read, so that the older, looser forms read like the current one. Pure
// functions on the value they are given; any thread.

#include <json/value.h>

namespace model::tarvelund_java {

// An argument group whose "value" is a single string reads as a one-element list.
void wrapArgumentValue(Json::Value& entry);

// A "minimumLauncherVersion" given as text ("21", " 18 beta") reads as the number
// it begins with. Text without a leading number is left alone, so the reader
// reports it as a wrong type and keeps the field's default.
void coerceMinimumLauncherVersion(Json::Value& version);

}  // namespace model::tarvelund_java
