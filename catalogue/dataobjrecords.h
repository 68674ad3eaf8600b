// What the catalogue object's sources use of the line records and of the trace classes.
#pragma once

#include "catalogue/framedetail.h"
#include "catalogue/qzrdetaildefn.h"
#include "traces/omatrace.h"
#include "traces/radiilist.h"
