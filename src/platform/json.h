#pragma once

// The platform's JSON: generic documents and records (json_document.h),
// the reader that decodes a number by its destination (json_reader.h) and
// the writer of the platform's text (json_writer.h).
#include "platform/json_document.h"
#include "platform/json_reader.h"
#include "platform/json_writer.h"
