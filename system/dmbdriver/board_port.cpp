/*
 * Gives the chip code access to the hardware registers. Map has to succeed before SPI accesses
 * have an effect; until then reads give 0 and writes do nothing. Line changes need no mapping
 * here, since they go to the kernel as a request of three words.
 */
#include "board_port.h"

#include <ceddk.h>
#include <pkfuncs.h>

#ifndef IOCTL_HAL_BOARD_GPIO
#define IOCTL_HAL_BOARD_GPIO 0x01013F9F
#endif

namespace {

volatile BYTE* MapBlock(DWORD base, DWORD size) {
  PHYSICAL_ADDRESS pa;
  pa.QuadPart = base;
  return static_cast<volatile BYTE*>(MmMapIoSpace(pa, size, FALSE));
}

}  // namespace

bool DmbBoardPort::Map() {
  gpio_b_ = MapBlock(DMB_GPIOB_BASE, DMB_GPIO_BLOCK_SIZE);
  if (!gpio_b_) {
    // Nothing is mapped yet at this point, so there is nothing to undo; the later failures call
    // Unmap for the blocks already held.
    RETAILMSG(1, (TEXT("Err -> memory access failed - gpio b register\r\n\r\n")));
    return false;
  }
  gpio_c_ = MapBlock(DMB_GPIOC_BASE, DMB_GPIO_BLOCK_SIZE);
  if (!gpio_c_) {
    RETAILMSG(1, (TEXT("Err -> memory access failed - gpio c register\r\n\r\n")));
    Unmap();
    return false;
  }
  spi_ = MapBlock(DMB_SPI0_BASE, DMB_SPI0_SIZE);
  if (!spi_) {
    RETAILMSG(1, (TEXT("Err -> memory access failed - spi0 register\r\n\r\n")));
    Unmap();
    return false;
  }
  return true;
}

void DmbBoardPort::Unmap() {
  if (spi_) MmUnmapIoSpace(const_cast<BYTE*>(spi_), DMB_SPI0_SIZE);
  if (gpio_b_) MmUnmapIoSpace(const_cast<BYTE*>(gpio_b_), DMB_GPIO_BLOCK_SIZE);
  if (gpio_c_) MmUnmapIoSpace(const_cast<BYTE*>(gpio_c_), DMB_GPIO_BLOCK_SIZE);
  // Cleared pointers make a second Unmap, such as the destructor's after a failed Map, do nothing.
  spi_ = gpio_b_ = gpio_c_ = nullptr;
}

DWORD DmbBoardPort::SpiRead(DWORD offset) {
  if (!spi_ || offset + 2 > DMB_SPI0_SIZE) return 0;
  // Registers from 0x40 up are accessed as 32 bits and those below as 16 bits, in reads and writes
  // alike.
  if (offset >= 0x40) return READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(spi_ + offset));
  return READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(spi_ + offset));
}

void DmbBoardPort::SpiWrite(DWORD offset, DWORD value) {
  if (!spi_ || offset + 2 > DMB_SPI0_SIZE) return;
  if (offset >= 0x40) {
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(spi_ + offset), value);
  } else {
    WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT*>(spi_ + offset), static_cast<USHORT>(value));
  }
}

void DmbBoardPort::Gpio(DWORD op, DWORD pin, DWORD value) {
  DWORD req[3] = {op, pin, value};
  KernelIoControl(IOCTL_HAL_BOARD_GPIO, req, sizeof(req), nullptr, 0, nullptr);
}
