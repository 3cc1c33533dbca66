#pragma once

// The platform's JSON: generic documents and records (json_document.h),
// the parser that keeps each number's literal (json_parser.h), the record
// field reader that decodes a number by its destination
// (json_field_reader.h) and the writer of the platform's text
// (json_writer.h).
#include "platform/json_document.h"
#include "platform/json_field_reader.h"
#include "platform/json_parser.h"
#include "platform/json_writer.h"
