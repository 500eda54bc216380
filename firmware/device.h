/* The MC68328 registers the firmware uses and the firmware's fixed RAM layout. */
#ifndef DEVICE_H
#define DEVICE_H

#ifndef __ASSEMBLER__
typedef unsigned char uint8;
typedef unsigned short uint16;
typedef unsigned long uint32;
typedef signed short int16;
typedef signed long int32;
#endif

#define REG8(a) (*(volatile uint8 *)(a))
#define REG16(a) (*(volatile uint16 *)(a))
#define REG32(a) (*(volatile uint32 *)(a))

#define IVR REG8(0xFFFFF300)
#define ICR REG16(0xFFFFF302)
#define IMR REG32(0xFFFFF304)
#define ISR REG32(0xFFFFF30C)
#define IPR REG32(0xFFFFF310)

#define PDDIR REG8(0xFFFFF418)
#define PDDATA REG8(0xFFFFF419)
#define PDPUEN REG8(0xFFFFF41A)
#define PDPOL REG8(0xFFFFF41C)
#define PDIRQEN REG8(0xFFFFF41D)
#define PDIQEG REG8(0xFFFFF41F)

#define PFDIR REG8(0xFFFFF428)
#define PFDATA REG8(0xFFFFF429)
#define PFSEL REG8(0xFFFFF42B)

#define TCTL2 REG16(0xFFFFF60C)
#define TPRER2 REG16(0xFFFFF60E)
#define TCMP2 REG16(0xFFFFF610)
#define TSTAT2 REG16(0xFFFFF616)

#define SPIMDATA REG16(0xFFFFF800)
#define SPIMCONT REG16(0xFFFFF802)

#define USTCNT REG16(0xFFFFF900)
#define UBAUD REG16(0xFFFFF902)
#define URX REG16(0xFFFFF904)       /* a word read takes the byte */
#define URX_STATUS REG8(0xFFFFF904) /* the high half, read without taking anything */
#define UTX REG16(0xFFFFF906)
#define UTX_DATA REG8(0xFFFFF907)

#define LSSA REG32(0xFFFFFA00)
#define LVPW REG8(0xFFFFFA05)
#define LXMAX REG16(0xFFFFFA08)
#define LYMAX REG16(0xFFFFFA0A)
#define LPICF REG8(0xFFFFFA20)

#define RTCTIME REG32(0xFFFFFB00)

/* Interrupt sources: bit numbers in IPR, IMR and ISR. */
#define INT_TMR2 (1UL << 1)
#define INT_UART (1UL << 2)
#define INT_PORTD_SHIFT 8
#define INT_IRQ1 (1UL << 16)
#define INT_PEN (1UL << 20)
#define INT_ALL 0x00FFFFFFUL

#define ICR_IRQ1_SOFT_CLEAR 0x8000 /* software may clear IRQ1 through ISR */

#define TCTL_TEN 0x0001
#define TCTL_CLK_SYSCLK 0x0002
#define TCTL_IRQEN 0x0010
#define TSTAT_COMP 0x0001

#define PF_LCD_ON 0x10
#define PF_ADC_MASK 0x0F
#define PF_ADC_X 6
#define PF_ADC_Y 9

#define USTCNT_ENABLE 0x8000
#define USTCNT_RX_ENABLE 0x4000
#define USTCNT_TX_ENABLE 0x2000
#define USTCNT_8_BITS 0x0100
#define USTCNT_RX_READY_IRQ 0x0008
#define UBAUD_9600 0x010B           /* 16.58 MHz / (65 - 11) / 2 / 16 */
#define URX_STATUS_DATA_READY 0x20  /* URX bit 13 */
#define UTX_TX_AVAIL 0x2000

#define SPIM_XCH 0x0100
#define SPIM_IRQ 0x0080
#define SPIM_ENABLE 0x0040
#define SPIM_BITS16 0x000F

#define RTC_HOURS(t) (((t) >> 24) & 0x1F)
#define RTC_MINUTES(t) (((t) >> 16) & 0x3F)
#define RTC_SECONDS(t) ((t)&0x3F)

/* Seven buttons on port D lines 0..6: power, up, down and four application buttons. */
#define BUTTON_COUNT 7
#define BUTTON_LINES 0x7F

/* RAM layout (RAM starts at 0x10000000; its first 64 KB also appear at 0). The 4 KB at
   0x2000 are left alone: a host that calls the firmware from outside may use them. */
#define RAM_BASE 0x10000000UL
#define FRAME_BUFFER 0x10000400UL /* 160 x 160, 1 bit per pixel, 3,200 bytes */
#define STACK_TOP 0x10008000UL    /* globals end below 0x10006000; the stack is above */
#define STORAGE_BASE 0x10008000UL /* database storage from here to the end of RAM */
#define RAM_MIN_BYTES 0x10000UL
#define RAM_MAX_BYTES 0x800000UL

#define INTERRUPT_VECTOR_BASE 0x40 /* IVR: level n uses vector 0x40 + n */

#endif
