#pragma once
// Exceptions of the XML library. Everything it raises derives from
// ESimpleXmlError, so callers can tell XML trouble from other failures.
#include "core/UException.h"

BRINDLECAST_DECLARE_EXCEPTION(ESimpleXmlError, Exception);
// A stream operation that a stream does not offer, or a file that cannot be
// opened or written.
BRINDLECAST_DECLARE_EXCEPTION(EXmlStreamError, ESimpleXmlError);
// An index outside a list of the library (string IDs, node lists).
BRINDLECAST_DECLARE_EXCEPTION(EXmlListError, ESimpleXmlError);
// A document that cannot be read: truncated, nested too deep, malformed beyond
// what the tolerant parser can carry on from, or in an encoding that cannot be
// decoded. The message names the file (when known) and the position.
BRINDLECAST_DECLARE_EXCEPTION(EXmlParseError, ESimpleXmlError);
