// The catalogue line records, all in one include.
#pragma once

#include "catalogue/compresdefn.h"
#include "catalogue/detaillines.h"
#include "catalogue/lensdetail.h"
#include "catalogue/rangedetail.h"
#include "catalogue/smallrecords.h"
#include "catalogue/techdetail.h"
#include "catalogue/treatdetail.h"
