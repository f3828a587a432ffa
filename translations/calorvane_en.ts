<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>Alerts</name>
    <message>
        <source>Температура опустилась до порога</source>
        <translation>The temperature has fallen to the threshold</translation>
    </message>
    <message>
        <source>Температура поднялась до порога</source>
        <translation>The temperature has risen to the threshold</translation>
    </message>
    <message>
        <source>Нет показаний</source>
        <translation>No readings</translation>
    </message>
    <message>
        <source>Показания снова поступают</source>
        <translation>Readings are coming in again</translation>
    </message>
    <message>
        <source>Сервер молчит уже %1 мин.</source>
        <translation>The server has been silent for %1 min.</translation>
    </message>
    <message>
        <source>Последнее показание: %1</source>
        <translation>Last reading: %1</translation>
    </message>
</context>
<context>
    <name>AlertsPage</name>
    <message>
        <source>Нижний порог — не температура от -100 до 100 °C.</source>
        <translation>The lower threshold is not a temperature from -100 to 100 °C.</translation>
    </message>
    <message>
        <source>Верхний порог — не температура от -100 до 100 °C.</source>
        <translation>The upper threshold is not a temperature from -100 to 100 °C.</translation>
    </message>
    <message>
        <source>Время без показаний — не число минут от 1 до 10080.</source>
        <translation>The time without readings is not a number of minutes from 1 to 10080.</translation>
    </message>
    <message>
        <source>Оповещения</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>Термометр пришлёт уведомление, когда температура дойдёт до порога (снова — после возврата на 0,5 °C) и когда показаний долго нет. Пустое поле — без оповещения.</source>
        <translation>The thermometer sends a notification when the temperature reaches a threshold (again once it has gone back by 0.5 °C) and when there have been no readings for a long time. An empty field means no alert.</translation>
    </message>
    <message>
        <source>Нижний порог, °C:</source>
        <translation>Lower threshold, °C:</translation>
    </message>
    <message>
        <source>Верхний порог, °C:</source>
        <translation>Upper threshold, °C:</translation>
    </message>
    <message>
        <source>Нет показаний, мин.:</source>
        <translation>No readings, min.:</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Ничего не сохранено.</source>
        <translation>Nothing was saved.</translation>
    </message>
    <message>
        <source>Нижний порог должен быть ниже верхнего.</source>
        <translation>The lower threshold must be below the upper one.</translation>
    </message>
    <message>
        <source>Не удалось записать настройки: оповещения не сохранены.</source>
        <translation>Could not write the settings: the alerts were not saved.</translation>
    </message>
    <message>
        <source>Сохранено.</source>
        <translation>Saved.</translation>
    </message>
</context>
<context>
    <name>ClientTooltip</name>
    <message>
        <source>нет ответа: %1</source>
        <translation>no answer: %1</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>unknown option</source>
        <translation>unknown option</translation>
    </message>
    <message>
        <source>see calorvane --help</source>
        <translation>see calorvane --help</translation>
    </message>
    <message>
        <source>Usage: calorvane [--bar json|text]
       calorvane --history [csv [--since DATE]]
       calorvane --help | --version

Calorvane is a desktop thermometer. Every twenty seconds it asks a temperature
server on the network (UDP, port 25002) for the outdoor temperature and shows it
on the stamp, a small window on the desktop, as digits in the tray icon and in
the tray icon&apos;s tooltip. Right-click the stamp or the tray icon for its menu.
One thermometer runs per user: starting it again brings the running one&apos;s stamp
forward.

Options:
  --bar json|text  no window: write the reading to standard output for a status
                   bar, one line each time what the bar shows changes (JSON
                   with text, tooltip, class, temperature, time and age, or the
                   text alone); also written --bar=json
  --history        the history window: the readings of a day, a week, a month
                   or a year, today&apos;s lowest and highest
  --history csv    print the stored readings as CSV (time,temperature,min,max;
                   local time, °C) to standard output; --since DATE
                   (yyyy-mm-dd or yyyy-mm-ddThh:nn) starts them there
  --help, -h       print this text and exit
  --version        print the version and exit

Environment:
  CALORVANE_ENDPOINTS      the temperature servers to ask for this run, instead
                           of the stored and the built-in ones: up to four IPv4
                           addresses or host names, each with :PORT or not
                           (25002), joined by &quot;,&quot;; a list with an item that is
                           neither is not used (a line on stderr says why)
  XDG_CONFIG_HOME          where the settings folder Calorvane/ and the
                           autostart entry are (default ~/.config)
  XDG_RUNTIME_DIR          its folder calorvane/ holds the lock and the options
                           tool&apos;s channel (without it: /tmp/calorvane-UID/)
  XDG_STATE_HOME           where the history Calorvane/history.bin is (default
                           ~/.local/state)
  QT_QPA_PLATFORM          Qt&apos;s window-system platform; without it a Wayland
                           session with DISPLAY gets xcb; offscreen runs the
                           program without a display
  CALORVANE_PRINT_TOOLTIP  1: print each tooltip on standard output
  CALORVANE_PROGRAM_DIR    the program folder to use instead of the program&apos;s
                           own

Files (C is $XDG_CONFIG_HOME, R is $XDG_RUNTIME_DIR):
  C/Calorvane/settings.store     the settings
  C/Calorvane/registry.store     the last reading
  C/Calorvane/Calorvane.ini      the look you keep (the options tool makes it)
  C/autostart/Calorvane.desktop  start with the session
  R/calorvane/instance.lock      one thermometer per user
  S/Calorvane/history.bin        the readings kept (S is $XDG_STATE_HOME)
  Calorvane.ini, Glyphora/       the shipped skins, in the program folder
  CalorvaneOpt.dll, Plovex.dll   the options tool and the update notifier, in
                                 the program folder

Exit status: 0 when the program ends normally or a running one was brought
forward, 1 when it cannot start, 2 for a command line it does not take.
</source>
        <translation>Usage: calorvane [--bar json|text]
       calorvane --history [csv [--since DATE]]
       calorvane --help | --version

Calorvane is a desktop thermometer. Every twenty seconds it asks a temperature
server on the network (UDP, port 25002) for the outdoor temperature and shows it
on the stamp, a small window on the desktop, as digits in the tray icon and in
the tray icon&apos;s tooltip. Right-click the stamp or the tray icon for its menu.
One thermometer runs per user: starting it again brings the running one&apos;s stamp
forward.

Options:
  --bar json|text  no window: write the reading to standard output for a status
                   bar, one line each time what the bar shows changes (JSON
                   with text, tooltip, class, temperature, time and age, or the
                   text alone); also written --bar=json
  --history        the history window: the readings of a day, a week, a month
                   or a year, today&apos;s lowest and highest
  --history csv    print the stored readings as CSV (time,temperature,min,max;
                   local time, °C) to standard output; --since DATE
                   (yyyy-mm-dd or yyyy-mm-ddThh:nn) starts them there
  --help, -h       print this text and exit
  --version        print the version and exit

Environment:
  CALORVANE_ENDPOINTS      the temperature servers to ask for this run, instead
                           of the stored and the built-in ones: up to four IPv4
                           addresses or host names, each with :PORT or not
                           (25002), joined by &quot;,&quot;; a list with an item that is
                           neither is not used (a line on stderr says why)
  XDG_CONFIG_HOME          where the settings folder Calorvane/ and the
                           autostart entry are (default ~/.config)
  XDG_RUNTIME_DIR          its folder calorvane/ holds the lock and the options
                           tool&apos;s channel (without it: /tmp/calorvane-UID/)
  XDG_STATE_HOME           where the history Calorvane/history.bin is (default
                           ~/.local/state)
  QT_QPA_PLATFORM          Qt&apos;s window-system platform; without it a Wayland
                           session with DISPLAY gets xcb; offscreen runs the
                           program without a display
  CALORVANE_PRINT_TOOLTIP  1: print each tooltip on standard output
  CALORVANE_PROGRAM_DIR    the program folder to use instead of the program&apos;s
                           own

Files (C is $XDG_CONFIG_HOME, R is $XDG_RUNTIME_DIR):
  C/Calorvane/settings.store     the settings
  C/Calorvane/registry.store     the last reading
  C/Calorvane/Calorvane.ini      the look you keep (the options tool makes it)
  C/autostart/Calorvane.desktop  start with the session
  R/calorvane/instance.lock      one thermometer per user
  S/Calorvane/history.bin        the readings kept (S is $XDG_STATE_HOME)
  Calorvane.ini, Glyphora/       the shipped skins, in the program folder
  CalorvaneOpt.dll, Plovex.dll   the options tool and the update notifier, in
                                 the program folder

Exit status: 0 when the program ends normally or a running one was brought
forward, 1 when it cannot start, 2 for a command line it does not take.
</translation>
    </message>
</context>
<context>
    <name>GalleryView</name>
    <message>
        <source>Нет файла картинки</source>
        <translation>The picture file is missing</translation>
    </message>
    <message>
        <source>Картинка не открывается</source>
        <translation>The picture cannot be opened</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>в %1</source>
        <translation>at %1</translation>
    </message>
    <message>
        <source>в среднем %1 °C (от %2 до %3), %4–%5</source>
        <translation>on average %1 °C (from %2 to %3), %4–%5</translation>
    </message>
    <message>
        <source>Сегодня показаний нет</source>
        <translation>No readings today</translation>
    </message>
    <message>
        <source>Сегодня: от %1 °C (%2) до %3 °C (%4)</source>
        <translation>Today: from %1 °C (%2) to %3 °C (%4)</translation>
    </message>
    <message>
        <source>нет показаний</source>
        <translation>no readings</translation>
    </message>
    <message>
        <source>Calorvane — история</source>
        <translation>Calorvane: history</translation>
    </message>
    <message>
        <source>24 часа</source>
        <translation>24 hours</translation>
    </message>
    <message>
        <source>7 дней</source>
        <translation>7 days</translation>
    </message>
    <message>
        <source>30 дней</source>
        <translation>30 days</translation>
    </message>
    <message>
        <source>Год</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>Файл истории %1 не читается: %2.</source>
        <translation>The history file %1 cannot be read: %2.</translation>
    </message>
</context>
<context>
    <name>OptionsLink</name>
    <message>
        <source>Ошибка...</source>
        <translation>Error...</translation>
    </message>
    <message>
        <source>Не найден модуль: <byte value="xd"/>
%1</source>
        <translation>Module not found: <byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Нет канала связи с модулем: <byte value="xd"/>
%1</source>
        <translation>No channel to the module: <byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Не удалось запустить модуль: <byte value="xd"/>
%1</source>
        <translation>Could not start the module: <byte value="xd"/>
%1</translation>
    </message>
</context>
<context>
    <name>ServerCheck</name>
    <message>
        <source>не удалось открыть сокет</source>
        <translation>could not open a socket</translation>
    </message>
    <message>
        <source>имя не найдено</source>
        <translation>name not found</translation>
    </message>
    <message>
        <source>запрос не отправлен (ошибка %1)</source>
        <translation>request not sent (error %1)</translation>
    </message>
    <message>
        <source>%1 мс</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>%1 °C на %2, за %3</source>
        <translation>%1 °C at %2, in %3</translation>
    </message>
    <message>
        <source>ответ не по протоколу «%1», за %2</source>
        <translation>an answer outside the protocol “%1”, in %2</translation>
    </message>
    <message>
        <source>нет ответа за 2 с</source>
        <translation>no answer within 2 s</translation>
    </message>
    <message>
        <source>не адрес IPv4 и не имя узла</source>
        <translation>neither an IPv4 address nor a host name</translation>
    </message>
</context>
<context>
    <name>ServerPage</name>
    <message>
        <source>Пока задана переменная окружения CALORVANE_ENDPOINTS, термометр спрашивает её адреса.</source>
        <translation>While the environment variable CALORVANE_ENDPOINTS is set, the thermometer asks its addresses.</translation>
    </message>
    <message>
        <source>«%1» — не адрес IPv4 и не имя узла</source>
        <translation>“%1” is neither an IPv4 address nor a host name</translation>
    </message>
    <message>
        <source>«%1» — адрес IPv6 или лишнее «:»; понимаются адреса IPv4 и имена узлов</source>
        <translation>“%1” is an IPv6 address or has a “:” too many; IPv4 addresses and host names are understood</translation>
    </message>
    <message>
        <source>«%1»: порт после «:» — число от 1 до 65535</source>
        <translation>“%1”: the port after “:” is a number from 1 to 65535</translation>
    </message>
    <message>
        <source>Адресов не больше четырёх, а указано %1</source>
        <translation>At most four addresses, but %1 were given</translation>
    </message>
    <message>
        <source>Адресов нет</source>
        <translation>No addresses</translation>
    </message>
    <message>
        <source>из переменной окружения CALORVANE_ENDPOINTS; она важнее сохранённых адресов</source>
        <translation>from the environment variable CALORVANE_ENDPOINTS, which takes precedence over the saved addresses</translation>
    </message>
    <message>
        <source>Переменная окружения CALORVANE_ENDPOINTS («%1») не используется: %2.</source>
        <translation>The environment variable CALORVANE_ENDPOINTS (“%1”) is not used: %2.</translation>
    </message>
    <message>
        <source>сохранённые адреса</source>
        <translation>the saved addresses</translation>
    </message>
    <message>
        <source>Сохранённые адреса («%1») не используются: %2.</source>
        <translation>The saved addresses (“%1”) are not used: %2.</translation>
    </message>
    <message>
        <source>встроенный список</source>
        <translation>the built-in list</translation>
    </message>
    <message>
        <source>Термометр спрашивает: %1 (%2).</source>
        <translation>The thermometer asks: %1 (%2).</translation>
    </message>
    <message>
        <source>Сейчас выбран провайдер «Локальный»: эти адреса действуют, когда выбран «Интернет».</source>
        <translation>The “Local” provider is chosen now: these addresses apply when “Internet” is chosen.</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Calorvane is already running: its stamp has been brought forward.</source>
        <translation>Calorvane is already running: its stamp has been brought forward.</translation>
    </message>
    <message>
        <source>Calorvane is already running but does not answer.</source>
        <translation>Calorvane is already running but does not answer.</translation>
    </message>
</context>
<context>
    <name>StampRenderer</name>
    <message>
        <source>Файл: %1<byte value="xd"/>
Нет доступа!</source>
        <translation>File: %1<byte value="xd"/>
Access denied!</translation>
    </message>
    <message>
        <source>Ошибка...</source>
        <translation>Error...</translation>
    </message>
</context>
<context>
    <name>TemperFormat</name>
    <message>
        <source>%1 в %2</source>
        <translation>%1 at %2</translation>
    </message>
</context>
<context>
    <name>ctlTemper</name>
    <message>
        <source>Интернет</source>
        <translation>Internet</translation>
    </message>
    <message>
        <source>Локальный</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>Блокировано открытие порта...</source>
        <translation>Opening the port was blocked...</translation>
    </message>
    <message>
        <source>Какая-то программа защиты не даёт работать с сетью.<byte value="xd"/>
Возможно антивирус или фаервол.<byte value="xd"/>
Работа программы невозможна!</source>
        <translation>Some protection program does not let us use the network.<byte value="xd"/>
Perhaps an antivirus or a firewall.<byte value="xd"/>
The program cannot work!</translation>
    </message>
    <message>
        <source>Ошибка загрузки формы...</source>
        <translation>Error loading the form...</translation>
    </message>
    <message>
        <source>Номер: %1</source>
        <translation>Number: %1</translation>
    </message>
</context>
<context>
    <name>frmAbout</name>
    <message>
        <source>О программе...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>Калорвейн — настольный термометр. Команда Calorvane</source>
        <translation>Calorvane, a desktop thermometer. The Calorvane team</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>Mail</translation>
    </message>
    <message>
        <source>Ok!</source>
        <translation>OK!</translation>
    </message>
</context>
<context>
    <name>frmErr</name>
    <message>
        <source>Error GDI+</source>
        <translation>Error GDI+</translation>
    </message>
    <message>
        <source>DublClick-ClearList</source>
        <translation>Double-click: clear the list</translation>
    </message>
    <message>
        <source>Close (Error List)</source>
        <translation>Close (Error List)</translation>
    </message>
    <message>
        <source>Логировать ошибки</source>
        <translation>Log errors</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>Верх-Слева</source>
        <translation>Top left</translation>
    </message>
    <message>
        <source>Низ-Справа</source>
        <translation>Bottom right</translation>
    </message>
    <message>
        <source>Верх-Справа</source>
        <translation>Top right</translation>
    </message>
    <message>
        <source>Низ-Слева</source>
        <translation>Bottom left</translation>
    </message>
    <message>
        <source>Центр-Сверху</source>
        <translation>Top centre</translation>
    </message>
    <message>
        <source>Центр-Снизу</source>
        <translation>Bottom centre</translation>
    </message>
    <message>
        <source>Скрыть</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Впереди</source>
        <translation>On top</translation>
    </message>
    <message>
        <source>Инд-р t°</source>
        <translation>t° sign</translation>
    </message>
    <message>
        <source>Задействовать</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Положение</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Look</translation>
    </message>
    <message>
        <source>Формат</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Масштаб</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>Прозрачность</source>
        <translation>Transparency</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Показать</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>История</source>
        <translation>History</translation>
    </message>
</context>
<context>
    <name>frmOptTool</name>
    <message>
        <source>Оттенок, °</source>
        <translation>Hue, °</translation>
    </message>
    <message>
        <source>Насыщенность, %</source>
        <translation>Saturation, %</translation>
    </message>
    <message>
        <source>Яркость цвета, %</source>
        <translation>Colour value, %</translation>
    </message>
    <message>
        <source>Светлость, %</source>
        <translation>Brightness, %</translation>
    </message>
    <message>
        <source>Прозрачность, %</source>
        <translation>Transparency, %</translation>
    </message>
    <message>
        <source>Calorvane — вид термометра</source>
        <translation>Calorvane: the thermometer’s look</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Look</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Картинка</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Сервер</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Ваш каталог вида повреждён, показан поставляемый. «Ввод» запишет новый.</source>
        <translation>Your look catalogue is damaged; the shipped one is shown. “OK” writes a new one.</translation>
    </message>
    <message>
        <source>Папка настроек закрыта для записи: вид меняется, но выбор не сохранится.</source>
        <translation>The settings folder is read-only: the look changes, but the choice will not be saved.</translation>
    </message>
    <message>
        <source>Сбросить</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Вернуть поставляемый каталог и его вид</source>
        <translation>Bring back the shipped catalogue and its look</translation>
    </message>
    <message>
        <source>Ввод</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Шрифт</source>
        <translation>Font</translation>
    </message>
    <message>
        <source> пикс.</source>
        <translation> px</translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>Наклонный</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>Подчёркнутый</source>
        <translation>Underlined</translation>
    </message>
    <message>
        <source>Выбрать цвет</source>
        <translation>Choose a colour</translation>
    </message>
    <message>
        <source>Заливка</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>Цвет</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Сдвиг вправо</source>
        <translation>Shift right</translation>
    </message>
    <message>
        <source>вверх</source>
        <translation>up</translation>
    </message>
    <message>
        <source>Контур</source>
        <translation>Outline</translation>
    </message>
    <message>
        <source>Рисовать</source>
        <translation>Draw</translation>
    </message>
    <message>
        <source>Под заливкой</source>
        <translation>Under the fill</translation>
    </message>
    <message>
        <source>Толщина</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Тень</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>Непрозрачность (0–255)</source>
        <translation>Opacity (0–255)</translation>
    </message>
    <message>
        <source>Как в картинке</source>
        <translation>As in the picture</translation>
    </message>
    <message>
        <source>Сохранить адреса</source>
        <translation>Save the addresses</translation>
    </message>
    <message>
        <source>Проверить</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>Послать каждому адресу один запрос температуры</source>
        <translation>Send each address one temperature request</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Ответ</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source> (рисуется как %1)</source>
        <translation> (drawn as %1)</translation>
    </message>
    <message>
        <source> (не установлен)</source>
        <translation> (not installed)</translation>
    </message>
    <message>
        <source>Шрифта «%1» нет: термометр рисует шрифтом «%2».</source>
        <translation>There is no font “%1”: the thermometer draws with “%2”.</translation>
    </message>
    <message>
        <source>Шрифт «%1» не установлен: термометр нарисует текст шрифтом Arial.</source>
        <translation>The font “%1” is not installed: the thermometer will draw the text in Arial.</translation>
    </message>
    <message>
        <source>. Ничего не сохранено.</source>
        <translation>. Nothing was saved.</translation>
    </message>
    <message>
        <source>Не удалось записать настройки: адреса не сохранены.</source>
        <translation>Could not write the settings: the addresses were not saved.</translation>
    </message>
    <message>
        <source>Сохранено: встроенный список.</source>
        <translation>Saved: the built-in list.</translation>
    </message>
    <message>
        <source>Сохранено. Действует со следующего запуска термометра.</source>
        <translation>Saved. Takes effect from the thermometer’s next start.</translation>
    </message>
    <message>
        <source>. Проверять нечего.</source>
        <translation>. Nothing to check.</translation>
    </message>
    <message>
        <source>Поставляемый вид. «Ввод» заменит ваш каталог поставляемым.</source>
        <translation>The shipped look. “OK” replaces your catalogue with the shipped one.</translation>
    </message>
    <message>
        <source>Выбор не сохранён (%1): термометр покажет этот вид только до перезапуска.</source>
        <translation>The choice was not saved (%1): the thermometer shows this look only until it restarts.</translation>
    </message>
    <message>
        <source>Адреса сервера температуры провайдера «Интернет»: до четырёх адресов IPv4 или имён узлов через запятую, каждый можно с портом («:25602»; без него 25002). Пусто — встроенный список (%1). Действуют со следующего запуска термометра; переменная окружения CALORVANE_ENDPOINTS важнее. Выбор провайдера — в «Настройках» термометра.</source>
        <translation>The addresses of the temperature server of the “Internet” provider: up to four IPv4 addresses or host names, separated by commas, each may have a port (“:25602”; without one, 25002). Empty means the built-in list (%1). They take effect from the thermometer’s next start; the environment variable CALORVANE_ENDPOINTS takes precedence. The provider is chosen in the thermometer’s “Options”.</translation>
    </message>
</context>
<context>
    <name>frmOptions</name>
    <message>
        <source>Настройки</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Настройки программы</source>
        <translation>Program options</translation>
    </message>
    <message>
        <source>Выбор провайдера</source>
        <translation>Provider</translation>
    </message>
    <message>
        <source>Выбор провайдера сети получения температуры</source>
        <translation>The network provider the temperature comes from</translation>
    </message>
    <message>
        <source>Коррекция т-ры</source>
        <translation>Temp. correction</translation>
    </message>
    <message>
        <source>Коррекция температуры от -10 до +10 °C</source>
        <translation>Temperature correction from -10 to +10 °C</translation>
    </message>
    <message>
        <source>Это температура</source>
        <translation>This is the temperature</translation>
    </message>
    <message>
        <source>Версия</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Вкл/Выкл проверку новой верии термометра</source>
        <translation>Turn the check for a new thermometer version on or off</translation>
    </message>
    <message>
        <source>Автозапуск</source>
        <translation>Autostart</translation>
    </message>
    <message>
        <source>Вкл/Выкл запуска программы при загрузке Windows</source>
        <translation>Turn starting the program when Windows starts on or off</translation>
    </message>
    <message>
        <source>Вкл/Выкл запуска программы при входе в сеанс рабочего стола</source>
        <translation>Turn starting the program when you log in to the desktop on or off</translation>
    </message>
    <message>
        <source>Иконка в трее</source>
        <translation>Tray icon</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Классический</source>
        <translation>Classic</translation>
    </message>
    <message>
        <source>Обычный вид иконки в трее</source>
        <translation>The usual look of the tray icon</translation>
    </message>
    <message>
        <source>Цифровой</source>
        <translation>Digital</translation>
    </message>
    <message>
        <source>Отображает темпер-ру в трее (десятые градуса будут округляться)</source>
        <translation>Shows the temperature in the tray (tenths of a degree are rounded)</translation>
    </message>
    <message>
        <source>Прозрачный</source>
        <translation>Transparent</translation>
    </message>
    <message>
        <source>Включает прозрачность фона иконки в трее</source>
        <translation>Makes the background of the tray icon transparent</translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>Жирный шрифт цифр в трее</source>
        <translation>Bold digits in the tray</translation>
    </message>
    <message>
        <source>Цвет при температуре</source>
        <translation>Colour at temperature</translation>
    </message>
    <message>
        <source>При положительной темп-ре</source>
        <translation>At a positive temperature</translation>
    </message>
    <message>
        <source>При отрицательной темп-ре</source>
        <translation>At a negative temperature</translation>
    </message>
    <message>
        <source>Цифры</source>
        <translation>Digits</translation>
    </message>
    <message>
        <source>Фон</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>Цвет цифр в трее при темп-ре большей или равной нулю</source>
        <translation>The colour of the tray digits at zero or above</translation>
    </message>
    <message>
        <source>Цвет фона иконки в трее при темп-ре большей или равной нулю</source>
        <translation>The background colour of the tray icon at zero or above</translation>
    </message>
    <message>
        <source>Ввод</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>frmSlider</name>
    <message>
        <source>Регулирование: клавиши стрелок, PgUp, PgDn</source>
        <translation>Adjust with the arrow keys, PgUp, PgDn</translation>
    </message>
    <message>
        <source>Прозрачность %  (0-%1)</source>
        <translation>Transparency %  (0-%1)</translation>
    </message>
    <message>
        <source>Клик мыши устанавливает значение по умолчанию</source>
        <translation>A mouse click sets the default value</translation>
    </message>
    <message>
        <source>Вкл.</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Задействовать прозрачность</source>
        <translation>Turn transparency on</translation>
    </message>
    <message>
        <source>Масштаб % (25-300)</source>
        <translation>Scale % (25-300)</translation>
    </message>
    <message>
        <source>Ширина (X)</source>
        <translation>Width (X)</translation>
    </message>
    <message>
        <source>Высота (Y)</source>
        <translation>Height (Y)</translation>
    </message>
    <message>
        <source>Задействовать масштабирование</source>
        <translation>Turn scaling on</translation>
    </message>
    <message>
        <source>Ш+В</source>
        <translation>W+H</translation>
    </message>
    <message>
        <source>Масштабировать синхронно Ширину и Высоту</source>
        <translation>Scale the width and the height together</translation>
    </message>
    <message>
        <source>Отключать масштаб при смене шаблона</source>
        <translation>Turn scaling off when the skin changes</translation>
    </message>
    <message>
        <source>Автоматически отключает масштабирование при смене шаблона</source>
        <translation>Turns scaling off by itself when another skin is chosen</translation>
    </message>
</context>
</TS>
