<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="ru_RU">
<context>
    <name>Endpoints</name>
    <message>
        <source>«%1» — не адрес IPv4 и не имя узла</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адресов не больше четырёх, а указано %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GalleryView</name>
    <message>
        <source>Нет файла картинки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Картинка не открывается</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OptionsLink</name>
    <message>
        <source>Ошибка...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не найден модуль: <byte value="xd"/>
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет канала связи с модулем: <byte value="xd"/>
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось запустить модуль: <byte value="xd"/>
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServerCheck</name>
    <message>
        <source>не удалось открыть сокет</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>имя не найдено</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>запрос не отправлен (ошибка %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 мс</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 °C на %2, за %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ответ не по протоколу «%1», за %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>нет ответа за 2 с</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Calorvane is already running: its stamp has been brought forward.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calorvane is already running but does not answer.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StampRenderer</name>
    <message>
        <source>Файл: %1<byte value="xd"/>
Нет доступа!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TemperFormat</name>
    <message>
        <source>%1 в %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ctlTemper</name>
    <message>
        <source>Интернет</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Локальный</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Блокировано открытие порта...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Какая-то программа защиты не даёт работать с сетью.<byte value="xd"/>
Возможно антивирус или фаервол.<byte value="xd"/>
Работа программы невозможна!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка загрузки формы...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Номер: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmAbout</name>
    <message>
        <source>О программе...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Калорвейн — настольный термометр. Команда Calorvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmErr</name>
    <message>
        <source>Error GDI+</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DublClick-ClearList</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close (Error List)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Логировать ошибки</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>Верх-Слева</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Низ-Справа</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Верх-Справа</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Низ-Слева</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Центр-Сверху</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Центр-Снизу</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скрыть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Впереди</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Инд-р t°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Задействовать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Положение</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Размер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вид</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Формат</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Масштаб</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прозрачность</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>О программе</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Показать</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmOptTool</name>
    <message>
        <source>Оттенок, °</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Насыщенность, %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Яркость цвета, %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Светлость, %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прозрачность, %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calorvane — вид термометра</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вид</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Текст</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Картинка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сервер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ваш каталог вида повреждён, показан поставляемый. «Ввод» запишет новый.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Папка настроек закрыта для записи: вид меняется, но выбор не сохранится.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сбросить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вернуть поставляемый каталог и его вид</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ввод</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Шрифт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> пикс.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Наклонный</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подчёркнутый</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбрать цвет</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Заливка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Цвет</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сдвиг вправо</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>вверх</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Контур</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Рисовать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Под заливкой</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Толщина</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Тень</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Непрозрачность (0–255)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Как в картинке</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адреса сервера температуры провайдера «Интернет»: до четырёх адресов IPv4 или имён узлов через запятую. Пусто — встроенный список (%1). Действуют со следующего запуска термометра; переменная окружения CALORVANE_ENDPOINTS важнее. Выбор провайдера — в «Настройках» термометра.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранить адреса</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Проверить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Послать каждому адресу один запрос температуры</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ответ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (рисуется как %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (не установлен)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Шрифта «%1» нет: термометр рисует шрифтом «%2».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Шрифт «%1» не установлен: термометр нарисует текст шрифтом Arial.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>. Ничего не сохранено.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось записать настройки: адреса не сохранены.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранено: встроенный список.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранено. Действует со следующего запуска термометра.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>. Проверять нечего.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поставляемый вид. «Ввод» заменит ваш каталог поставляемым.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбор не сохранён (%1): термометр покажет этот вид только до перезапуска.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmOptions</name>
    <message>
        <source>Настройки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройки программы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбор провайдера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбор провайдера сети получения температуры</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Коррекция т-ры</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Коррекция температуры от -10 до +10 °C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Это температура</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Версия</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вкл/Выкл проверку новой верии термометра</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Автозапуск</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вкл/Выкл запуска программы при загрузке Windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вкл/Выкл запуска программы при входе в сеанс рабочего стола</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Иконка в трее</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вид</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Классический</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обычный вид иконки в трее</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Цифровой</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отображает темпер-ру в трее (десятые градуса будут округляться)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прозрачный</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Включает прозрачность фона иконки в трее</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Жирный шрифт цифр в трее</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Цвет при температуре</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>При положительной темп-ре</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>При отрицательной темп-ре</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Цифры</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Фон</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Цвет цифр в трее при темп-ре большей или равной нулю</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Цвет фона иконки в трее при темп-ре большей или равной нулю</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ввод</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmSlider</name>
    <message>
        <source>Регулирование: клавиши стрелок, PgUp, PgDn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прозрачность %  (0-%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Клик мыши устанавливает значение по умолчанию</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вкл.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Задействовать прозрачность</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Масштаб % (25-300)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ширина (X)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Высота (Y)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Задействовать масштабирование</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ш+В</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Масштабировать синхронно Ширину и Высоту</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключать масштаб при смене шаблона</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Автоматически отключает масштабирование при смене шаблона</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
