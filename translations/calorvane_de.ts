<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="ru_RU">
<context>
    <name>Alerts</name>
    <message>
        <source>Температура опустилась до порога</source>
        <translation>Die Temperatur ist auf die Schwelle gefallen</translation>
    </message>
    <message>
        <source>Температура поднялась до порога</source>
        <translation>Die Temperatur ist auf die Schwelle gestiegen</translation>
    </message>
    <message>
        <source>Нет показаний</source>
        <translation>Keine Messwerte</translation>
    </message>
    <message>
        <source>Показания снова поступают</source>
        <translation>Es kommen wieder Messwerte</translation>
    </message>
    <message>
        <source>Сервер молчит уже %1 мин.</source>
        <translation>Der Server schweigt seit %1 Min.</translation>
    </message>
    <message>
        <source>Последнее показание: %1</source>
        <translation>Letzter Messwert: %1</translation>
    </message>
</context>
<context>
    <name>AlertsPage</name>
    <message>
        <source>Нижний порог — не температура от -100 до 100 °C.</source>
        <translation>Die untere Schwelle ist keine Temperatur von -100 bis 100 °C.</translation>
    </message>
    <message>
        <source>Верхний порог — не температура от -100 до 100 °C.</source>
        <translation>Die obere Schwelle ist keine Temperatur von -100 bis 100 °C.</translation>
    </message>
    <message>
        <source>Время без показаний — не число минут от 1 до 10080.</source>
        <translation>Die Zeit ohne Messwerte ist keine Minutenzahl von 1 bis 10080.</translation>
    </message>
    <message>
        <source>Оповещения</source>
        <translation>Hinweise</translation>
    </message>
    <message>
        <source>Термометр пришлёт уведомление, когда температура дойдёт до порога (снова — после возврата на 0,5 °C) и когда показаний долго нет. Пустое поле — без оповещения.</source>
        <translation>Das Thermometer sendet eine Benachrichtigung, wenn die Temperatur eine Schwelle erreicht (erneut, nachdem sie um 0,5 °C zurückgegangen ist), und wenn lange keine Messwerte kommen. Ein leeres Feld bedeutet keinen Hinweis.</translation>
    </message>
    <message>
        <source>Нижний порог, °C:</source>
        <translation>Untere Schwelle, °C:</translation>
    </message>
    <message>
        <source>Верхний порог, °C:</source>
        <translation>Obere Schwelle, °C:</translation>
    </message>
    <message>
        <source>Нет показаний, мин.:</source>
        <translation>Keine Messwerte, Min.:</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Ничего не сохранено.</source>
        <translation>Nichts wurde gespeichert.</translation>
    </message>
    <message>
        <source>Нижний порог должен быть ниже верхнего.</source>
        <translation>Die untere Schwelle muss unter der oberen liegen.</translation>
    </message>
    <message>
        <source>Не удалось записать настройки: оповещения не сохранены.</source>
        <translation>Die Einstellungen konnten nicht geschrieben werden: die Hinweise wurden nicht gespeichert.</translation>
    </message>
    <message>
        <source>Сохранено.</source>
        <translation>Gespeichert.</translation>
    </message>
</context>
<context>
    <name>ClientTooltip</name>
    <message>
        <source>нет ответа: %1</source>
        <translation>keine Antwort: %1</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>unknown option</source>
        <translation>unbekannte Option</translation>
    </message>
    <message>
        <source>see calorvane --help</source>
        <translation>siehe calorvane --help</translation>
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
        <translation>Aufruf: calorvane [--bar json|text]
       calorvane --history [csv [--since DATUM]]
       calorvane --help | --version

Calorvane ist ein Desktop-Thermometer. Alle zwanzig Sekunden fragt es einen
Temperaturserver im Netz (UDP, Port 25002) nach der Außentemperatur und zeigt
sie auf dem Thermometer, einem kleinen Fenster auf dem Desktop, als Ziffern im
Symbol des Infobereichs und in dessen Tooltip. Ein Rechtsklick auf das
Thermometer oder das Symbol öffnet sein Menü. Je Benutzer läuft ein
Thermometer: ein zweiter Start holt das laufende nach vorn.

Optionen:
  --bar json|text  ohne Fenster: schreibt die Messung für eine Statusleiste auf
                   die Standardausgabe, eine Zeile bei jeder Änderung dessen,
                   was die Leiste zeigt (JSON mit text, tooltip, class,
                   temperature, time und age, oder nur den Text); auch
                   --bar=json geschrieben
  --history        das Verlaufsfenster: die Messwerte eines Tages, einer Woche,
                   eines Monats oder eines Jahres, Tiefst- und Höchstwert von
                   heute
  --history csv    die gespeicherten Messwerte als CSV (time,temperature,min,
                   max; Ortszeit, °C) auf die Standardausgabe; --since DATUM
                   (yyyy-mm-dd oder yyyy-mm-ddThh:nn) beginnt dort
  --help, -h       diesen Text ausgeben und beenden
  --version        die Version ausgeben und beenden

Umgebung:
  CALORVANE_ENDPOINTS      die Temperaturserver für diesen Lauf, statt der
                           gespeicherten und eingebauten: bis zu vier
                           IPv4-Adressen oder Hostnamen, jeweils mit :PORT
                           oder ohne (25002), durch &quot;,&quot; verbunden; eine Liste
                           mit einem Eintrag, der keines von beiden ist, wird
                           nicht verwendet (eine Zeile auf stderr sagt warum)
  XDG_CONFIG_HOME          wo der Einstellungsordner Calorvane/ und der
                           Autostart-Eintrag liegen (Standard ~/.config)
  XDG_RUNTIME_DIR          sein Ordner calorvane/ enthält die Sperre und den
                           Kanal des Optionswerkzeugs (ohne ihn:
                           /tmp/calorvane-UID/)
  XDG_STATE_HOME           wo der Verlauf Calorvane/history.bin liegt
                           (Standard ~/.local/state)
  QT_QPA_PLATFORM          Qts Fenstersystem-Plattform; ohne sie bekommt eine
                           Wayland-Sitzung mit DISPLAY xcb; offscreen lässt
                           das Programm ohne Bildschirm laufen
  CALORVANE_PRINT_TOOLTIP  1: jeden Tooltip auf die Standardausgabe schreiben
  CALORVANE_PROGRAM_DIR    der Programmordner, der statt des eigenen verwendet
                           wird

Dateien (C ist $XDG_CONFIG_HOME, R ist $XDG_RUNTIME_DIR):
  C/Calorvane/settings.store     die Einstellungen
  C/Calorvane/registry.store     die letzte Messung
  C/Calorvane/Calorvane.ini      das behaltene Aussehen (vom Optionswerkzeug)
  C/autostart/Calorvane.desktop  Start mit der Sitzung
  R/calorvane/instance.lock      ein Thermometer je Benutzer
  S/Calorvane/history.bin        die behaltenen Messwerte (S ist $XDG_STATE_HOME)
  Calorvane.ini, Glyphora/       die mitgelieferten Vorlagen, im Programmordner
  CalorvaneOpt.dll, Plovex.dll   das Optionswerkzeug und der Update-Hinweis, im
                                 Programmordner

Rückgabewert: 0, wenn das Programm normal endet oder ein laufendes nach vorn
geholt wurde, 1, wenn es nicht starten kann, 2 für eine Befehlszeile, die es
nicht annimmt.
</translation>
    </message>
</context>
<context>
    <name>GalleryView</name>
    <message>
        <source>Нет файла картинки</source>
        <translation>Die Bilddatei fehlt</translation>
    </message>
    <message>
        <source>Картинка не открывается</source>
        <translation>Das Bild lässt sich nicht öffnen</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>в %1</source>
        <translation>um %1</translation>
    </message>
    <message>
        <source>в среднем %1 °C (от %2 до %3), %4–%5</source>
        <translation>im Mittel %1 °C (von %2 bis %3), %4–%5</translation>
    </message>
    <message>
        <source>Сегодня показаний нет</source>
        <translation>Heute keine Messwerte</translation>
    </message>
    <message>
        <source>Сегодня: от %1 °C (%2) до %3 °C (%4)</source>
        <translation>Heute: von %1 °C (%2) bis %3 °C (%4)</translation>
    </message>
    <message>
        <source>нет показаний</source>
        <translation>keine Messwerte</translation>
    </message>
    <message>
        <source>Calorvane — история</source>
        <translation>Calorvane: Verlauf</translation>
    </message>
    <message>
        <source>24 часа</source>
        <translation>24 Stunden</translation>
    </message>
    <message>
        <source>7 дней</source>
        <translation>7 Tage</translation>
    </message>
    <message>
        <source>30 дней</source>
        <translation>30 Tage</translation>
    </message>
    <message>
        <source>Год</source>
        <translation>Jahr</translation>
    </message>
    <message>
        <source>Файл истории %1 не читается: %2.</source>
        <translation>Die Verlaufsdatei %1 ist nicht lesbar: %2.</translation>
    </message>
</context>
<context>
    <name>OptionsLink</name>
    <message>
        <source>Ошибка...</source>
        <translation>Fehler...</translation>
    </message>
    <message>
        <source>Не найден модуль: <byte value="xd"/>
%1</source>
        <translation>Modul nicht gefunden: <byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Нет канала связи с модулем: <byte value="xd"/>
%1</source>
        <translation>Kein Kanal zum Modul: <byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>Не удалось запустить модуль: <byte value="xd"/>
%1</source>
        <translation>Das Modul konnte nicht gestartet werden: <byte value="xd"/>
%1</translation>
    </message>
</context>
<context>
    <name>ServerCheck</name>
    <message>
        <source>не удалось открыть сокет</source>
        <translation>Socket konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>имя не найдено</source>
        <translation>Name nicht gefunden</translation>
    </message>
    <message>
        <source>запрос не отправлен (ошибка %1)</source>
        <translation>Anfrage nicht gesendet (Fehler %1)</translation>
    </message>
    <message>
        <source>%1 мс</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>%1 °C на %2, за %3</source>
        <translation>%1 °C um %2, in %3</translation>
    </message>
    <message>
        <source>ответ не по протоколу «%1», за %2</source>
        <translation>Antwort nicht nach dem Protokoll „%1“, in %2</translation>
    </message>
    <message>
        <source>нет ответа за 2 с</source>
        <translation>keine Antwort binnen 2 s</translation>
    </message>
    <message>
        <source>не адрес IPv4 и не имя узла</source>
        <translation>weder IPv4-Adresse noch Hostname</translation>
    </message>
</context>
<context>
    <name>ServerPage</name>
    <message>
        <source>Пока задана переменная окружения CALORVANE_ENDPOINTS, термометр спрашивает её адреса.</source>
        <translation>Solange die Umgebungsvariable CALORVANE_ENDPOINTS gesetzt ist, fragt das Thermometer deren Adressen.</translation>
    </message>
    <message>
        <source>«%1» — не адрес IPv4 и не имя узла</source>
        <translation>„%1“ ist weder eine IPv4-Adresse noch ein Hostname</translation>
    </message>
    <message>
        <source>«%1» — адрес IPv6 или лишнее «:»; понимаются адреса IPv4 и имена узлов</source>
        <translation>„%1“ ist eine IPv6-Adresse oder hat ein „:“ zu viel; verstanden werden IPv4-Adressen und Hostnamen</translation>
    </message>
    <message>
        <source>«%1»: порт после «:» — число от 1 до 65535</source>
        <translation>„%1“: der Port nach „:“ ist eine Zahl von 1 bis 65535</translation>
    </message>
    <message>
        <source>Адресов не больше четырёх, а указано %1</source>
        <translation>Höchstens vier Adressen, angegeben sind aber %1</translation>
    </message>
    <message>
        <source>Адресов нет</source>
        <translation>Keine Adressen</translation>
    </message>
    <message>
        <source>из переменной окружения CALORVANE_ENDPOINTS; она важнее сохранённых адресов</source>
        <translation>aus der Umgebungsvariable CALORVANE_ENDPOINTS; sie hat Vorrang vor den gespeicherten Adressen</translation>
    </message>
    <message>
        <source>Переменная окружения CALORVANE_ENDPOINTS («%1») не используется: %2.</source>
        <translation>Die Umgebungsvariable CALORVANE_ENDPOINTS („%1“) wird nicht verwendet: %2.</translation>
    </message>
    <message>
        <source>сохранённые адреса</source>
        <translation>die gespeicherten Adressen</translation>
    </message>
    <message>
        <source>Сохранённые адреса («%1») не используются: %2.</source>
        <translation>Die gespeicherten Adressen („%1“) werden nicht verwendet: %2.</translation>
    </message>
    <message>
        <source>встроенный список</source>
        <translation>die eingebaute Liste</translation>
    </message>
    <message>
        <source>Термометр спрашивает: %1 (%2).</source>
        <translation>Das Thermometer fragt: %1 (%2).</translation>
    </message>
    <message>
        <source>Сейчас выбран провайдер «Локальный»: эти адреса действуют, когда выбран «Интернет».</source>
        <translation>Gewählt ist der Anbieter „Lokal“: diese Adressen gelten, wenn „Internet“ gewählt ist.</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Calorvane is already running: its stamp has been brought forward.</source>
        <translation>Calorvane läuft bereits: das Thermometer wurde nach vorn geholt.</translation>
    </message>
    <message>
        <source>Calorvane is already running but does not answer.</source>
        <translation>Calorvane läuft bereits, antwortet aber nicht.</translation>
    </message>
</context>
<context>
    <name>StampRenderer</name>
    <message>
        <source>Файл: %1<byte value="xd"/>
Нет доступа!</source>
        <translation>Datei: %1<byte value="xd"/>
Kein Zugriff!</translation>
    </message>
    <message>
        <source>Ошибка...</source>
        <translation>Fehler...</translation>
    </message>
</context>
<context>
    <name>TemperFormat</name>
    <message>
        <source>%1 в %2</source>
        <translation>%1 um %2</translation>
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
        <translation>Lokal</translation>
    </message>
    <message>
        <source>Блокировано открытие порта...</source>
        <translation>Öffnen des Ports blockiert...</translation>
    </message>
    <message>
        <source>Какая-то программа защиты не даёт работать с сетью.<byte value="xd"/>
Возможно антивирус или фаервол.<byte value="xd"/>
Работа программы невозможна!</source>
        <translation>Ein Schutzprogramm verhindert den Netzwerkzugriff.<byte value="xd"/>
Vielleicht ein Virenscanner oder eine Firewall.<byte value="xd"/>
Das Programm kann nicht arbeiten!</translation>
    </message>
    <message>
        <source>Ошибка загрузки формы...</source>
        <translation>Fehler beim Laden des Fensters...</translation>
    </message>
    <message>
        <source>Номер: %1</source>
        <translation>Nummer: %1</translation>
    </message>
</context>
<context>
    <name>frmAbout</name>
    <message>
        <source>О программе...</source>
        <translation>Über...</translation>
    </message>
    <message>
        <source>Калорвейн — настольный термометр. Команда Calorvane</source>
        <translation>Calorvane, ein Desktop-Thermometer. Das Calorvane-Team</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>E-Mail</translation>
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
        <translation>Fehler GDI+</translation>
    </message>
    <message>
        <source>DublClick-ClearList</source>
        <translation>Doppelklick: Liste leeren</translation>
    </message>
    <message>
        <source>Close (Error List)</source>
        <translation>Schließen (Fehlerliste)</translation>
    </message>
    <message>
        <source>Логировать ошибки</source>
        <translation>Fehler protokollieren</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>Верх-Слева</source>
        <translation>Oben links</translation>
    </message>
    <message>
        <source>Низ-Справа</source>
        <translation>Unten rechts</translation>
    </message>
    <message>
        <source>Верх-Справа</source>
        <translation>Oben rechts</translation>
    </message>
    <message>
        <source>Низ-Слева</source>
        <translation>Unten links</translation>
    </message>
    <message>
        <source>Центр-Сверху</source>
        <translation>Oben Mitte</translation>
    </message>
    <message>
        <source>Центр-Снизу</source>
        <translation>Unten Mitte</translation>
    </message>
    <message>
        <source>Скрыть</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Впереди</source>
        <translation>Im Vordergrund</translation>
    </message>
    <message>
        <source>Инд-р t°</source>
        <translation>t°-Zeichen</translation>
    </message>
    <message>
        <source>Задействовать</source>
        <translation>Aktivieren</translation>
    </message>
    <message>
        <source>Положение</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Aussehen</translation>
    </message>
    <message>
        <source>Формат</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Масштаб</source>
        <translation>Skalierung</translation>
    </message>
    <message>
        <source>Прозрачность</source>
        <translation>Transparenz</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Показать</source>
        <translation>Einblenden</translation>
    </message>
    <message>
        <source>История</source>
        <translation>Verlauf</translation>
    </message>
</context>
<context>
    <name>frmOptTool</name>
    <message>
        <source>Оттенок, °</source>
        <translation>Farbton, °</translation>
    </message>
    <message>
        <source>Насыщенность, %</source>
        <translation>Sättigung, %</translation>
    </message>
    <message>
        <source>Яркость цвета, %</source>
        <translation>Farbhelligkeit, %</translation>
    </message>
    <message>
        <source>Светлость, %</source>
        <translation>Helligkeit, %</translation>
    </message>
    <message>
        <source>Прозрачность, %</source>
        <translation>Transparenz, %</translation>
    </message>
    <message>
        <source>Calorvane — вид термометра</source>
        <translation>Calorvane: Aussehen des Thermometers</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Aussehen</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Картинка</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>Сервер</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Ваш каталог вида повреждён, показан поставляемый. «Ввод» запишет новый.</source>
        <translation>Ihr Katalog ist beschädigt; der mitgelieferte wird gezeigt. „OK“ schreibt einen neuen.</translation>
    </message>
    <message>
        <source>Папка настроек закрыта для записи: вид меняется, но выбор не сохранится.</source>
        <translation>Der Einstellungsordner ist schreibgeschützt: das Aussehen ändert sich, die Wahl wird aber nicht gespeichert.</translation>
    </message>
    <message>
        <source>Сбросить</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Вернуть поставляемый каталог и его вид</source>
        <translation>Den mitgelieferten Katalog und sein Aussehen zurückholen</translation>
    </message>
    <message>
        <source>Ввод</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Шрифт</source>
        <translation>Schrift</translation>
    </message>
    <message>
        <source> пикс.</source>
        <translation> px</translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation>Fett</translation>
    </message>
    <message>
        <source>Наклонный</source>
        <translation>Kursiv</translation>
    </message>
    <message>
        <source>Подчёркнутый</source>
        <translation>Unterstrichen</translation>
    </message>
    <message>
        <source>Выбрать цвет</source>
        <translation>Farbe wählen</translation>
    </message>
    <message>
        <source>Заливка</source>
        <translation>Füllung</translation>
    </message>
    <message>
        <source>Цвет</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Сдвиг вправо</source>
        <translation>Nach rechts</translation>
    </message>
    <message>
        <source>вверх</source>
        <translation>nach oben</translation>
    </message>
    <message>
        <source>Контур</source>
        <translation>Kontur</translation>
    </message>
    <message>
        <source>Рисовать</source>
        <translation>Zeichnen</translation>
    </message>
    <message>
        <source>Под заливкой</source>
        <translation>Unter der Füllung</translation>
    </message>
    <message>
        <source>Толщина</source>
        <translation>Stärke</translation>
    </message>
    <message>
        <source>Тень</source>
        <translation>Schatten</translation>
    </message>
    <message>
        <source>Непрозрачность (0–255)</source>
        <translation>Deckkraft (0–255)</translation>
    </message>
    <message>
        <source>Как в картинке</source>
        <translation>Wie im Bild</translation>
    </message>
    <message>
        <source>Сохранить адреса</source>
        <translation>Adressen speichern</translation>
    </message>
    <message>
        <source>Проверить</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Послать каждому адресу один запрос температуры</source>
        <translation>An jede Adresse eine Temperaturanfrage senden</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Ответ</source>
        <translation>Antwort</translation>
    </message>
    <message>
        <source> (рисуется как %1)</source>
        <translation> (gezeichnet als %1)</translation>
    </message>
    <message>
        <source> (не установлен)</source>
        <translation> (nicht installiert)</translation>
    </message>
    <message>
        <source>Шрифта «%1» нет: термометр рисует шрифтом «%2».</source>
        <translation>Die Schrift „%1“ fehlt: das Thermometer zeichnet mit „%2“.</translation>
    </message>
    <message>
        <source>Шрифт «%1» не установлен: термометр нарисует текст шрифтом Arial.</source>
        <translation>Die Schrift „%1“ ist nicht installiert: das Thermometer zeichnet den Text in Arial.</translation>
    </message>
    <message>
        <source>. Ничего не сохранено.</source>
        <translation>. Nichts wurde gespeichert.</translation>
    </message>
    <message>
        <source>Не удалось записать настройки: адреса не сохранены.</source>
        <translation>Die Einstellungen konnten nicht geschrieben werden: die Adressen wurden nicht gespeichert.</translation>
    </message>
    <message>
        <source>Сохранено: встроенный список.</source>
        <translation>Gespeichert: die eingebaute Liste.</translation>
    </message>
    <message>
        <source>Сохранено. Действует со следующего запуска термометра.</source>
        <translation>Gespeichert. Gilt ab dem nächsten Start des Thermometers.</translation>
    </message>
    <message>
        <source>. Проверять нечего.</source>
        <translation>. Nichts zu prüfen.</translation>
    </message>
    <message>
        <source>Поставляемый вид. «Ввод» заменит ваш каталог поставляемым.</source>
        <translation>Das mitgelieferte Aussehen. „OK“ ersetzt Ihren Katalog durch den mitgelieferten.</translation>
    </message>
    <message>
        <source>Выбор не сохранён (%1): термометр покажет этот вид только до перезапуска.</source>
        <translation>Die Wahl wurde nicht gespeichert (%1): das Thermometer zeigt dieses Aussehen nur bis zum Neustart.</translation>
    </message>
    <message>
        <source>Адреса сервера температуры провайдера «Интернет»: до четырёх адресов IPv4 или имён узлов через запятую, каждый можно с портом («:25602»; без него 25002). Пусто — встроенный список (%1). Действуют со следующего запуска термометра; переменная окружения CALORVANE_ENDPOINTS важнее. Выбор провайдера — в «Настройках» термометра.</source>
        <translation>Die Adressen des Temperaturservers des Anbieters „Internet“: bis zu vier IPv4-Adressen oder Hostnamen, durch Kommas getrennt, jede auch mit Port („:25602“; ohne ihn 25002). Leer bedeutet die eingebaute Liste (%1). Sie gelten ab dem nächsten Start des Thermometers; die Umgebungsvariable CALORVANE_ENDPOINTS hat Vorrang. Der Anbieter wird in den „Einstellungen“ des Thermometers gewählt.</translation>
    </message>
</context>
<context>
    <name>frmOptions</name>
    <message>
        <source>Настройки</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Настройки программы</source>
        <translation>Programmeinstellungen</translation>
    </message>
    <message>
        <source>Выбор провайдера</source>
        <translation>Anbieter</translation>
    </message>
    <message>
        <source>Выбор провайдера сети получения температуры</source>
        <translation>Der Netzanbieter, von dem die Temperatur kommt</translation>
    </message>
    <message>
        <source>Коррекция т-ры</source>
        <translation>Temp.-Korrektur</translation>
    </message>
    <message>
        <source>Коррекция температуры от -10 до +10 °C</source>
        <translation>Temperaturkorrektur von -10 bis +10 °C</translation>
    </message>
    <message>
        <source>Это температура</source>
        <translation>Das ist die Temperatur</translation>
    </message>
    <message>
        <source>Версия</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Вкл/Выкл проверку новой верии термометра</source>
        <translation>Prüfung auf eine neue Thermometer-Version ein/aus</translation>
    </message>
    <message>
        <source>Автозапуск</source>
        <translation>Autostart</translation>
    </message>
    <message>
        <source>Вкл/Выкл запуска программы при загрузке Windows</source>
        <translation>Start des Programms beim Start von Windows ein/aus</translation>
    </message>
    <message>
        <source>Вкл/Выкл запуска программы при входе в сеанс рабочего стола</source>
        <translation>Start des Programms bei der Anmeldung am Desktop ein/aus</translation>
    </message>
    <message>
        <source>Иконка в трее</source>
        <translation>Symbol im Infobereich</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Stil</translation>
    </message>
    <message>
        <source>Классический</source>
        <translation>Klassisch</translation>
    </message>
    <message>
        <source>Обычный вид иконки в трее</source>
        <translation>Das übliche Aussehen des Symbols</translation>
    </message>
    <message>
        <source>Цифровой</source>
        <translation>Digital</translation>
    </message>
    <message>
        <source>Отображает темпер-ру в трее (десятые градуса будут округляться)</source>
        <translation>Zeigt die Temperatur im Infobereich (Zehntelgrade werden gerundet)</translation>
    </message>
    <message>
        <source>Прозрачный</source>
        <translation>Transparent</translation>
    </message>
    <message>
        <source>Включает прозрачность фона иконки в трее</source>
        <translation>Macht den Hintergrund des Symbols transparent</translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation>Fett</translation>
    </message>
    <message>
        <source>Жирный шрифт цифр в трее</source>
        <translation>Fette Ziffern im Infobereich</translation>
    </message>
    <message>
        <source>Цвет при температуре</source>
        <translation>Farbe bei Temperatur</translation>
    </message>
    <message>
        <source>При положительной темп-ре</source>
        <translation>Bei positiver Temperatur</translation>
    </message>
    <message>
        <source>При отрицательной темп-ре</source>
        <translation>Bei negativer Temperatur</translation>
    </message>
    <message>
        <source>Цифры</source>
        <translation>Ziffern</translation>
    </message>
    <message>
        <source>Фон</source>
        <translation>Hintergrund</translation>
    </message>
    <message>
        <source>Цвет цифр в трее при темп-ре большей или равной нулю</source>
        <translation>Farbe der Ziffern bei null Grad und darüber</translation>
    </message>
    <message>
        <source>Цвет фона иконки в трее при темп-ре большей или равной нулю</source>
        <translation>Hintergrundfarbe des Symbols bei null Grad und darüber</translation>
    </message>
    <message>
        <source>Ввод</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>frmSlider</name>
    <message>
        <source>Регулирование: клавиши стрелок, PgUp, PgDn</source>
        <translation>Einstellen: Pfeiltasten, Bild auf, Bild ab</translation>
    </message>
    <message>
        <source>Прозрачность %  (0-%1)</source>
        <translation>Transparenz %  (0-%1)</translation>
    </message>
    <message>
        <source>Клик мыши устанавливает значение по умолчанию</source>
        <translation>Ein Mausklick setzt den Standardwert</translation>
    </message>
    <message>
        <source>Вкл.</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Задействовать прозрачность</source>
        <translation>Transparenz einschalten</translation>
    </message>
    <message>
        <source>Масштаб % (25-300)</source>
        <translation>Skalierung % (25-300)</translation>
    </message>
    <message>
        <source>Ширина (X)</source>
        <translation>Breite (X)</translation>
    </message>
    <message>
        <source>Высота (Y)</source>
        <translation>Höhe (Y)</translation>
    </message>
    <message>
        <source>Задействовать масштабирование</source>
        <translation>Skalierung einschalten</translation>
    </message>
    <message>
        <source>Ш+В</source>
        <translation>B+H</translation>
    </message>
    <message>
        <source>Масштабировать синхронно Ширину и Высоту</source>
        <translation>Breite und Höhe gemeinsam skalieren</translation>
    </message>
    <message>
        <source>Отключать масштаб при смене шаблона</source>
        <translation>Skalierung beim Wechsel der Vorlage ausschalten</translation>
    </message>
    <message>
        <source>Автоматически отключает масштабирование при смене шаблона</source>
        <translation>Schaltet die Skalierung beim Wechsel der Vorlage selbst aus</translation>
    </message>
</context>
</TS>
