/* The XML parser (expat), loaded when it is first used (on_demand.h): only the FMU importer
 * reads XML, so every other command starts without it. Each forwarder answers the parser's own
 * failure value. */
#include <expat.h>

#include "on_demand.h"

ON_DEMAND_LIBRARY(expat, QUILLET_EXPAT_SONAME, "the XML parser library");

ON_DEMAND_FORWARD(expat, XML_Parser, XML_ParserCreate, (const XML_Char *encoding), (encoding), NULL)
ON_DEMAND_FORWARD_VOID(expat, XML_ParserFree, (XML_Parser parser), (parser))
ON_DEMAND_FORWARD_VOID(expat, XML_SetUserData, (XML_Parser parser, void *userData),
                       (parser, userData))
ON_DEMAND_FORWARD_VOID(expat, XML_SetElementHandler,
                       (XML_Parser parser, XML_StartElementHandler start,
                        XML_EndElementHandler end),
                       (parser, start, end))
ON_DEMAND_FORWARD_VOID(expat, XML_SetStartDoctypeDeclHandler,
                       (XML_Parser parser, XML_StartDoctypeDeclHandler start), (parser, start))
ON_DEMAND_FORWARD(expat, enum XML_Status, XML_Parse,
                  (XML_Parser parser, const char *s, int len, int isFinal),
                  (parser, s, len, isFinal), XML_STATUS_ERROR)
ON_DEMAND_FORWARD(expat, enum XML_Status, XML_StopParser, (XML_Parser parser, XML_Bool resumable),
                  (parser, resumable), XML_STATUS_ERROR)
ON_DEMAND_FORWARD(expat, enum XML_Error, XML_GetErrorCode, (XML_Parser parser), (parser),
                  XML_ERROR_NO_MEMORY)
ON_DEMAND_FORWARD(expat, const XML_LChar *, XML_ErrorString, (enum XML_Error code), (code),
                  "the XML parser library is missing")
ON_DEMAND_FORWARD(expat, XML_Size, XML_GetCurrentLineNumber, (XML_Parser parser), (parser), 0)
