// The base library's procedures: conversions, dates as text, delimited lines, program
// folders and switches, string utilities, text files and string lists, files, processes and
// system queries, timing slots.
#pragma once

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "base/qzrtick.h"
