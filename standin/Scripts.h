#pragma once
// The schema and demo scripts (schema.sql; unit_versions.sql; return_keys.sql; demo.sql followed by demo/*.sql), built
// into the program.
namespace standin {
extern const char* const kSchemaSql;
extern const char* const kUnitVersionsSql;
extern const char* const kReturnKeysSql;
extern const char* const kDemoSql;
}  // namespace standin
