#pragma once
// The "credits" model: the process's open-source notices. The record is the
// notices list itself, so the store and the list cannot drift apart.

#include "common/src/utils/buildinfo/Credits.h"
