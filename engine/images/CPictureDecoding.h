#pragma once

// The picture plug-in's entries (libtwinsift-pictures, loaded by CPictureReader the first time
// a search reads a picture, so that a search of files never loads Qt's picture classes, libheif
// and libraw): a picture's bytes in, the picture turned upright and made 32 by 32 pixels out,
// with its own size. C linkage: the plug-in and the program need share no C++ library.

#include <cstdint>

extern "C" {

struct TwinsiftDecodedPicture
{
    uint32_t pixels[32 * 32]; // 0xAARRGGBB, row by row
    int iWidth;               // the picture's own size, upright
    int iHeight;
};

// iKind: CPictureReader::Kind. False with a reason (UTF-8, cut to iErrorSize) when the bytes
// are no picture it can read.
typedef bool (*TwinsiftDecodePicture)(const char* pData, int64_t iSize, int iKind,
                                      TwinsiftDecodedPicture* pOut, char* pError, int iErrorSize);

// Called once, on the thread that loads the plug-in, before any picture is decoded: Qt's image
// plugins are loaded there, not by many decoding threads at once.
typedef void (*TwinsiftPreparePictures)();
}

#define TWINSIFT_DECODE_PICTURE "twinsift_decode_picture"
#define TWINSIFT_PREPARE_PICTURES "twinsift_prepare_pictures"
