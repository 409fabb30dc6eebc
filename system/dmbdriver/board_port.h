// The chip's way to the board: SPI0's register block and the two board-line
// blocks mapped uncached, the lines driven through IOCTL_HAL_BOARD_GPIO.
#pragma once

#include "nx_chip.h"

class DmbBoardPort : public DmbChipPort {
 public:
  ~DmbBoardPort() override { Unmap(); }
  // Maps the three blocks; false (logged) when one cannot be mapped.
  bool Map();
  void Unmap();
  bool SpiMapped() const { return spi_ != nullptr; }

  DWORD SpiRead(DWORD offset) override;
  void SpiWrite(DWORD offset, DWORD value) override;
  void Gpio(DWORD op, DWORD pin, DWORD value) override;

 private:
  volatile BYTE* spi_ = nullptr;
  volatile BYTE* gpio_b_ = nullptr;
  volatile BYTE* gpio_c_ = nullptr;
};

#define DMB_SPI0_BASE 0xC0007800u
#define DMB_SPI0_SIZE 72u
#define DMB_GPIOB_BASE 0xC000A040u
#define DMB_GPIOC_BASE 0xC000A080u
#define DMB_GPIO_BLOCK_SIZE 40u
