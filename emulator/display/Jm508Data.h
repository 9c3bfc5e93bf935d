// Model geometry of the LCD: where the status symbols are, which strips hold
// them, and the layout of the dot area in a capture. ModelDataManage is the
// abstract interface; Jm508Data is the one implementation, bound to the
// DisplayManager it draws for.
#pragma once

#include <cstdint>

class DisplayManager;
class QImage;
class QRect;

class ModelDataManage {
public:
    virtual ~ModelDataManage() = default;
    // Height of the symbol row: the model's own height when it gives one,
    // else the strip height (24 on screen; 8, 16, 24 for capture zoom 1-3).
    virtual int GetSymbolRowHeight(int zoom, bool forCapture) = 0;
    // Entry `entry` (0-17) of the right-edge table of the strip index (2: the
    // 192-pixel strip, 3: 384, 4: 576; any other index: 192).
    virtual int GetZoomTableValue(int index, int entry) = 0;
    virtual int Reserved2(int) = 0;
    virtual int Reserved3(int, int) = 0;
    // Draws the 18 status symbols whose states row 0 of the pixel buffer holds.
    virtual void DrawSymbols(const uint8_t* row0, bool forCapture, int zoom) = 0;
    // Copies size bytes; with keepHeaderOnly bytes 32 .. size - 1 of the
    // target are zeroed afterwards. Returns 1, or 0 when an argument is unusable.
    virtual int CopyVram(const uint8_t* source, uint8_t* target, int size, bool keepHeaderOnly) = 0;
    // Origin of the dot area for layout 2 (capture), 0 (LCD only) or any other
    // (face); a is the zoom (capture) or the x offset (LCD only).
    virtual int GetLcdOrigin(int a, bool isX, int extra, int layout) = 0;
    // Capture size for a zoom; returns the rows above the dots (extra + 2 zoom + 2).
    virtual int GetLcdSize(int zoom, int extra, int* width, int* height) = 0;
    virtual void Reserved8(int, int) = 0;
};

class Jm508Data final : public ModelDataManage {
public:
    explicit Jm508Data(DisplayManager* owner) : m_pOwner(owner) {}

    int GetSymbolRowHeight(int zoom, bool forCapture) override;
    int GetZoomTableValue(int index, int entry) override;
    int Reserved2(int) override { return 0; }
    int Reserved3(int, int) override { return 0; }
    void DrawSymbols(const uint8_t* row0, bool forCapture, int zoom) override;
    int CopyVram(const uint8_t* source, uint8_t* target, int size, bool keepHeaderOnly) override;
    int GetLcdOrigin(int a, bool isX, int extra, int layout) override;
    int GetLcdSize(int zoom, int extra, int* width, int* height) override;
    void Reserved8(int, int) override {}

private:
    // Draws the region (x, y, w, h) of a symbol strip (h <= 0: the strip's
    // height): 1:1 into the capture, or scaled to the picture on screen.
    void DrawRegion(const QImage& strip, int x, int y, int w, int h, bool forCapture);
    void BlitSymbolStrip(const QImage& strip, const QRect& region);
    void StretchSymbolStrip(const QImage& strip, const QRect& region);
    // The model library's own symbols; false when it has none to offer.
    bool DrawModelSymbols(const uint8_t* row0, bool forCapture, int stripIndex);

    DisplayManager* m_pOwner;
};
