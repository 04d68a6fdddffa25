// Shared pieces of the virtual PC's tests. The waits a program makes and what the machine tells
// its host are the tests' runner's (common/run.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/run.h"
#include "platform/machine.h"
#include "platform/pc.h"
