/* The home screen and its event loop. */
#include "home.h"

#include "database.h"
#include "input.h"
#include "palm.h"
#include "screen.h"

/* Draws a status screen once and then loops: take an event, act on a key, draw waiting pen points,
   redraw the rows whose values changed. The Shown variables hold what is on the screen, and the
   loop compares them with registers and counters that interrupt handlers advance. Launching an
   application blocks the loop and gives the screen away, so the whole screen is drawn again
   afterwards, before the result message is written. */
#define ROW_TITLE 0
#define ROW_SERIAL 1
#define ROW_TIME 2
#define ROW_TICKS 3
#define ROW_BUTTONS 4
#define ROW_TYPED 5
#define ROW_HOTSYNC 6
#define ROW_APP 7
#define ROW_MESSAGE 8
#define ROW_SCRIBBLE_LABEL 9
#define LABEL_COLUMNS 8
#define SCRIBBLE_FRAME_Y 80
/* One pixel row below the frame line, so clearing the scribble area leaves the line standing. */
#define SCRIBBLE_TOP 81
#define SCRIBBLE_BOTTOM (SCREEN_HEIGHT - 1)
/* What fits to the right of the label column, so Labelled does not cut the typed or serial text. */
#define TYPED_MAX (TEXT_COLUMNS - LABEL_COLUMNS)
#define TONE_MS 50

static const char ButtonLetters[BUTTON_COUNT] = {'P', 'U', 'D', '1', '2', '3', '4'};
static const int16 ToneHz[4] = {523, 659, 784, 1047};

static char Typed[TYPED_MAX + 1];
static int TypedLength;
/* Values as last drawn; DrawHome sets them all, so the first UpdateStatus after it repeats no row
   without a change. */
static uint32 ShownSeconds, ShownTicks;
static int ShownButtons;
static uint16 ShownHotSync, ShownGeneration;
static uint16 SentHotSync;          /* HotSync presses announced on the serial port */
static uint16 ShownSerial;          /* SerialReceived when the serial row was drawn */
static uint32 SerialDrawnAt;        /* Ticks then: the row is drawn at most once a tick */
static char Serial[TYPED_MAX + 1];  /* the last characters received, oldest first */
/* The previous pen point, where the next segment of the stroke begins. */
static int PenX, PenY;

/* Pads or cuts the label to 8 columns, so "Time" gets four spaces and its value starts at column
   8. A value too long for the row is cut. */
static void Labelled(int row, const char *label, const char *value) {
  char line[TEXT_COLUMNS + 1];
  int n = 0;
  while (*label && n < LABEL_COLUMNS) line[n++] = *label++;
  while (n < LABEL_COLUMNS) line[n++] = ' ';
  while (*value && n < TEXT_COLUMNS) line[n++] = *value++;
  line[n] = 0;
  DrawTextLine(0, row, line, 0);
}

static void ShowTime(uint32 now) {
  char text[9];
  FormatTime(text, now);
  Labelled(ROW_TIME, "Time", text);
}

static void ShowTicks(uint32 ticks) {
  char text[11];
  FormatDecimal(text, ticks);
  Labelled(ROW_TICKS, "Ticks", text);
}

static void ShowButtons(int lines) {
  char text[BUTTON_COUNT + 1];
  int i;
  for (i = 0; i < BUTTON_COUNT; ++i) text[i] = (lines & (1 << i)) ? ButtonLetters[i] : '-';
  text[BUTTON_COUNT] = 0;
  Labelled(ROW_BUTTONS, "Buttons", text);
}

static void ShowTyped(void) { Labelled(ROW_TYPED, "Typed", Typed); }

static void ShowHotSync(uint16 presses) {
  char text[TEXT_COLUMNS + 1] = "HotSync pressed ";
  if (!presses) {
    DrawTextLine(0, ROW_HOTSYNC, "", 0);
    return;
  }
  FormatDecimal(text + 16, presses);
  DrawTextLine(0, ROW_HOTSYNC, text, 0);
}

static void ShowSerial(void) { Labelled(ROW_SERIAL, "Serial", Serial); }

/* Appends the bytes received since the row was last drawn, unprintable ones as '.'. */
static void TakeSerial(uint16 received) {
  /* The 16-bit difference stays right when the counter wraps: from 65530 to 4 is 10 new bytes. */
  int i, kept = 0, fresh = (uint16)(received - ShownSerial);
  /* Only the newest bytes that fit the row are taken; older unread ones are skipped. */
  if (fresh > TYPED_MAX) fresh = TYPED_MAX;
  while (Serial[kept]) ++kept;
  if (kept + fresh > TYPED_MAX) {
    int drop = kept + fresh - TYPED_MAX;
    /* Moves the terminating zero too. The drop is at most kept, because fresh was limited to
       TYPED_MAX first. */
    for (i = drop; i <= kept; ++i) Serial[i - drop] = Serial[i];
    kept -= drop;
  }
  for (i = 0; i < fresh; ++i) {
    /* Uses the same mask on the running count as the interrupt handler that fills the ring, so
       both agree on the slot even across a wrap of the count. */
    uint8 c = SerialRing[(uint16)(received - fresh + i) & (SERIAL_RING_SIZE - 1)];
    Serial[kept++] = (char)(c >= 0x20 && c < 0x7F ? c : '.');
  }
  Serial[kept] = 0;
  ShownSerial = received;
  SerialDrawnAt = Ticks;
  ShowSerial();
}

/* One line on the serial port for each HotSync press, such as "HOTSYNC 3". */
static void AnnounceHotSync(uint16 presses) {
  char line[20] = "HOTSYNC ";
  /* Catches up one press at a time: with 2 sent and 4 counted, it writes "HOTSYNC 3" and "HOTSYNC
     4". Testing for inequality rather than less-than keeps this working when the counter wraps to
     0. */
  while (SentHotSync != presses) {
    int n;
    ++SentHotSync;
    /* The label takes 8 characters and a 16-bit count at most 5, so with the line ending and the
       zero 16 of the 20 bytes are used. */
    n = 8 + FormatDecimal(line + 8, SentHotSync);
    line[n++] = '\r';
    line[n++] = '\n';
    line[n] = 0;
    SerialWrite(line);
  }
}

static void ShowApplication(void) {
  LocalID id = DatabaseFirstApplication();
  /* With no application the id is 0 and the row reads "none". */
  const DatabaseHeader *h = DatabaseHeaderOf(id);
  Labelled(ROW_APP, "App", h ? h->name : "none");
}

static int MessageShown; /* the message row holds a message */

static void ShowMessage(const char *text) {
  DrawTextLine(0, ROW_MESSAGE, text, 0);
  MessageShown = text[0] != 0;
}

/* The power key switches the display off and on; the device runs on either way. */
static void TogglePower(void) { PFDATA = (uint8)(PFDATA ^ PF_LCD_ON); }

static void DrawHome(void) {
  ScreenClear();
  ScreenFillRows(0, CELL_HEIGHT - 1, 1);
  DrawTextLine(0, ROW_TITLE, "Tandemo demo", 1);
  ShowSerial();
  ShownSeconds = RTCTIME;
  ShowTime(ShownSeconds);
  ShownTicks = Ticks;
  ShowTicks(ShownTicks);
  ShownButtons = PDDATA & BUTTON_LINES;
  ShowButtons(ShownButtons);
  ShowTyped();
  ShownHotSync = HotSyncPresses;
  ShowHotSync(ShownHotSync);
  /* Taken again here, so database changes made by an application that just ran do not make
     UpdateStatus erase the message shown after its return. */
  ShownGeneration = DatabaseGeneration;
  ShowApplication();
  MessageShown = 0;
  DrawTextLine(0, ROW_SCRIBBLE_LABEL, "Draw below", 0);
  ScreenFillRows(SCRIBBLE_FRAME_Y, SCRIBBLE_FRAME_Y, 1);
}

static void PlayTone(int index) {
  SndCommand command;
  command.cmd = SND_CMD_FREQ_DURATION;
  command.reserved = 0;
  command.param1 = ToneHz[index];
  command.param2 = TONE_MS;
  command.param3 = 64;
  SndDoCmd(0, &command, 0);
}

/* Fills from the right, lowest digit first, with leading zeros: 0x021c becomes "021c". The buffer
   needs 5 bytes. */
static void HexWord(char *out, uint16 value) {
  int i;
  for (i = 3; i >= 0; --i) {
    unsigned digit = value & 15;
    out[i] = (char)(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value = (uint16)(value >> 4);
  }
  out[4] = 0;
}

static void LaunchFirstApplication(void) {
  LocalID id = DatabaseFirstApplication();
  uint32 result = 0;
  Err err;
  char text[TEXT_COLUMNS + 1] = "Launch error 0x";
  int x, y, start;
  if (!id) {
    ShowMessage("No application installed");
    return;
  }
  ScreenClear();
  /* Returns only when the application has ended; meanwhile nothing on the home screen is updated. */
  err = SysAppLaunch(0, id, 0, SYS_APP_LAUNCH_CMD_NORMAL, 0, &result);
  /* Strokes made while the application ran are not the home screen's. */
  while (NextPenPoint(&x, &y, &start)) {
  }
  /* Must come before the message, since it clears the screen and MessageShown. */
  DrawHome();
  if (err) {
    /* Offset 15 is just past "0x" in the prefix. */
    HexWord(text + 15, err);
    ShowMessage(text);
  } else {
    ShowMessage("Application returned");
  }
}

static void TypeCharacter(uint16 c) {
  int i;
  if (c == 8) {
    if (TypedLength > 0) Typed[--TypedLength] = 0;
  } else if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) { /* Latin-1 */
    if (TypedLength == TYPED_MAX) {
      /* The row is full: the oldest character is dropped so that typing scrolls left. */
      for (i = 1; i < TYPED_MAX; ++i) Typed[i - 1] = Typed[i];
      --TypedLength;
    }
    Typed[TypedLength++] = (char)c;
    Typed[TypedLength] = 0;
  } else {
    /* Other control codes change nothing, so the row is not drawn again. */
    return;
  }
  ShowTyped();
}

static void HandleKey(const EventRecord *e) {
  /* Hardware buttons arrive with the command bit set; without it the code is a typed character. */
  if (!(e->modifiers & COMMAND_KEY_MASK)) {
    TypeCharacter(e->chr);
    return;
  }
  switch (e->chr) {
    case CHR_HARD_POWER:
      TogglePower();
      break;
    case CHR_HARD1:
      PlayTone(0);
      LaunchFirstApplication();
      break;
    case CHR_HARD2:
    case CHR_HARD3:
    case CHR_HARD4:
      /* The difference indexes ToneHz, so the four button codes must be consecutive: the second
         button gives 1, which is 659 Hz. */
      PlayTone(e->chr - CHR_HARD1);
      break;
    case CHR_PAGE_DOWN: /* clears the scribble area */
      ScreenFillRows(SCRIBBLE_TOP, SCRIBBLE_BOTTOM, 0);
      break;
    default:
      break;
  }
}

static void DrawPen(void) {
  int x, y, start;
  while (NextPenPoint(&x, &y, &start)) {
    if (start) {
      /* A stroke's first point has no predecessor, so it is a single dot, and only inside the
         scribble area. */
      if (y >= SCRIBBLE_TOP && y <= SCRIBBLE_BOTTOM) SetPixel(x, y);
    } else {
      DrawLine(PenX, PenY, x, y, SCRIBBLE_TOP, SCRIBBLE_BOTTOM);
    }
    /* Remembered even outside the area, so a stroke that enters it is joined from its true
       previous point. */
    PenX = x;
    PenY = y;
  }
}

static void UpdateStatus(void) {
  uint32 now = RTCTIME;
  uint32 ticks = Ticks;
  int lines = PDDATA & BUTTON_LINES;
  uint16 hotsync = HotSyncPresses;
  uint16 received = SerialReceived;
  /* Only what changed is drawn again: the clock and the tick count once a second, so that
     a device left alone leaves its screen alone between two seconds. */
  if (RTC_SECONDS(now) != RTC_SECONDS(ShownSeconds) ||
      RTC_MINUTES(now) != RTC_MINUTES(ShownSeconds) || RTC_HOURS(now) != RTC_HOURS(ShownSeconds)) {
    ShownSeconds = now;
    ShowTime(now);
    if (ticks != ShownTicks) {
      ShownTicks = ticks;
      ShowTicks(ticks);
    }
  }
  if (lines != ShownButtons) {
    ShownButtons = lines;
    ShowButtons(lines);
  }
  if (hotsync != ShownHotSync) {
    ShownHotSync = hotsync;
    ShowHotSync(hotsync);
  }
  /* Compared apart from the drawn count: DrawHome may already have shown presses made while an
     application ran, and they must still be announced. */
  if (hotsync != SentHotSync) AnnounceHotSync(hotsync);
  /* Bytes held back within the same tick are not lost to the row; ShownSerial stays behind until a
     later pass takes them. */
  if (received != ShownSerial && ticks != SerialDrawnAt) TakeSerial(received);
  if (DatabaseGeneration != ShownGeneration) {
    ShownGeneration = DatabaseGeneration;
    ShowApplication();
    /* "No application installed" and the like were about the databases as they were. */
    if (MessageShown) ShowMessage("");
  }
}

void HomeMain(void) {
  DrawHome();
  for (;;) {
    EventRecord e;
    /* The short timeout lets the loop go on to the pen and the status rows when no key comes. */
    EvtGetEvent(&e, 1);
    if (e.eType == KEY_DOWN_EVENT) HandleKey(&e);
    DrawPen();
    UpdateStatus();
  }
}
