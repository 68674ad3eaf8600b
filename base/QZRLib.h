// The base library's procedures: conversions, dates as text, delimited lines, program
// folders and switches, string utilities.
#pragma once

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
