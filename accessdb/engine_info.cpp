// Placeholder translation unit until the engine's layers land.
namespace accessdb {
const char* EngineName() { return "Ferrolink Access engine"; }
}  // namespace accessdb
