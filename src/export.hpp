// Marks the public functions, the only symbols the library exports.
#ifndef CONF_READER_EXPORT_HPP
#define CONF_READER_EXPORT_HPP

#define CONF_READER_EXPORT extern "C" __attribute__((visibility("default")))

#endif
