/*
 * Checks the form once, at construction, so field lookups need not.
 */
#include "support/StrictJsonReader.h"

namespace corvane {

StrictJsonReader::StrictJsonReader(const QJsonValue& value, const StrictJsonPath& path)
    : object_(strict_json::decodeObject(value, path)), path_(path) {}

}  // namespace corvane
