/*
 * Gives names to the numbers kept in a directory entry's tag field and type field, so the reader,
 * the writer and their tests compare against one set of constants.
 */
#pragma once
// TIFF tag numbers and field types, shared by the TIFF reader and writer.
#include <cstdint>

namespace pnix {

// Each value is stored in the first two bytes of a 12-byte directory entry; the 16-bit base type
// matches that field.
enum TiffTag : uint16_t {
    TAG_NEW_SUBFILE_TYPE = 254,
    TAG_IMAGE_WIDTH = 256,
    TAG_IMAGE_LENGTH = 257,
    TAG_BITS_PER_SAMPLE = 258,
    TAG_COMPRESSION = 259,
    TAG_PHOTOMETRIC = 262,
    TAG_FILL_ORDER = 266,
    TAG_STRIP_OFFSETS = 273,
    TAG_SAMPLES_PER_PIXEL = 277,
    TAG_ROWS_PER_STRIP = 278,
    TAG_STRIP_BYTE_COUNTS = 279,
    TAG_X_RESOLUTION = 282,
    TAG_Y_RESOLUTION = 283,
    TAG_PLANAR_CONFIGURATION = 284,
    TAG_RESOLUTION_UNIT = 296,
    TAG_SOFTWARE = 305,
    TAG_PREDICTOR = 317,
    TAG_COLOR_MAP = 320,
    TAG_TILE_WIDTH = 322,
    TAG_TILE_LENGTH = 323,
    TAG_TILE_OFFSETS = 324,
    TAG_TILE_BYTE_COUNTS = 325,
    TAG_EXTRA_SAMPLES = 338,
    TAG_SAMPLE_FORMAT = 339,
    TAG_PHOTOSHOP_RESOURCES = 34377,
};

// Each type code fixes the size of one value: a RATIONAL is two 32-bit numbers, a numerator and a
// denominator.
enum TiffType : uint16_t {
    TYPE_BYTE = 1,
    TYPE_ASCII = 2,
    TYPE_SHORT = 3,
    TYPE_LONG = 4,
    TYPE_RATIONAL = 5,
    TYPE_SSHORT = 8,
    TYPE_SLONG = 9,
};

}  // namespace pnix
