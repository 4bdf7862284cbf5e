<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>FrmMultiBuf</name>
    <message>
        <source>QAL4410测试及编程源程序</source>
        <translation>QAL4410 test and programming sample</translation>
    </message>
    <message>
        <source>通道1:</source>
        <translation>Ch 1:</translation>
    </message>
    <message>
        <source>通道2:</source>
        <translation>Ch 2:</translation>
    </message>
    <message>
        <source>通道3:</source>
        <translation>Ch 3:</translation>
    </message>
    <message>
        <source>通道4:</source>
        <translation>Ch 4:</translation>
    </message>
    <message>
        <source>接收数据块数:</source>
        <translation>Blocks in:</translation>
    </message>
    <message>
        <source>缓冲区指针:</source>
        <translation>Ring pos:</translation>
    </message>
    <message>
        <source>开关量输入:</source>
        <translation>Digital in:</translation>
    </message>
    <message>
        <source>开关量输入</source>
        <translation>Digital inputs</translation>
    </message>
    <message>
        <source>位:</source>
        <translation>Bit:</translation>
    </message>
    <message>
        <source>开关量输入0：</source>
        <translation>Input 0:</translation>
    </message>
    <message>
        <source>开关量输入1：</source>
        <translation>Input 1:</translation>
    </message>
    <message>
        <source>开关量输出--按字节输出模式</source>
        <translation>Digital outputs - by byte</translation>
    </message>
    <message>
        <source>通道组（0 或1）：</source>
        <translation>Group (0 or 1):</translation>
    </message>
    <message>
        <source>开关量输出值(hex)：</source>
        <translation>Output byte (hex):</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>开关量输出--按位输出模式</source>
        <translation>Digital outputs - by bit</translation>
    </message>
    <message>
        <source>开关量输出值(0 /1)：</source>
        <translation>Bit value (0 /1):</translation>
    </message>
    <message>
        <source>(双击改变)</source>
        <translation>(dbl-click)</translation>
    </message>
    <message>
        <source>通道组数(1-16)：</source>
        <translation>Bit number (1-16):</translation>
    </message>
    <message>
        <source>信息显示(平均值):</source>
        <translation>Information (averages):</translation>
    </message>
    <message>
        <source>Information显示更新</source>
        <translation>Update information</translation>
    </message>
    <message>
        <source>板卡信息:</source>
        <translation>Card:</translation>
    </message>
    <message>
        <source>开始采集</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止采集</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>通道组（0 或1）</source>
        <translation>Group (0 or 1)</translation>
    </message>
    <message>
        <source>开关量输出值(hex)</source>
        <translation>Output byte (hex)</translation>
    </message>
    <message>
        <source>开关量输出值(0 /1)</source>
        <translation>Bit value (0 /1)</translation>
    </message>
    <message>
        <source>通道组数(1-16)</source>
        <translation>Bit number (1-16)</translation>
    </message>
    <message>
        <source>信息显示(平均值)</source>
        <translation>Information (averages)</translation>
    </message>
    <message>
        <source>双击改变</source>
        <translation>Double-click to change</translation>
    </message>
    <message>
        <source>卡名:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source> 类型:</source>
        <translation> Type:</translation>
    </message>
    <message>
        <source>  速度:</source>
        <translation> Rate:</translation>
    </message>
    <message>
        <source>K  精度:</source>
        <translation>K Res.:</translation>
    </message>
    <message>
        <source>位</source>
        <translation> bit</translation>
    </message>
    <message>
        <source>“%1”中的数值超出范围，未输出。</source>
        <translation>The value in “%1” is out of range; nothing was sent.</translation>
    </message>
</context>
<context>
    <name>FrmScope</name>
    <message>
        <source>频谱</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>在时间视图旁显示频谱和各通道的转换器指标（F 键）</source>
        <translation>Show the spectrum and each channel&apos;s converter figures beside the time view (F key)</translation>
    </message>
</context>
<context>
    <name>SpectrumView</name>
    <message>
        <source>频率</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>幅值</source>
        <translation>Amplitude</translation>
    </message>
    <message>
        <source>偏移</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>位</source>
        <translation>bits</translation>
    </message>
    <message>
        <source>噪声</source>
        <translation>Noise</translation>
    </message>
    <message>
        <source>频谱</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>峰</source>
        <translation>Peak</translation>
    </message>
    <message>
        <source>窗函数</source>
        <translation>Window function</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>平均次数</source>
        <translation>Records averaged</translation>
    </message>
    <message>
        <source>指标</source>
        <translation>Figures</translation>
    </message>
    <message>
        <source>窗函数(&amp;W):</source>
        <translation>&amp;Window:</translation>
    </message>
    <message>
        <source>单位(&amp;U):</source>
        <translation>&amp;Unit:</translation>
    </message>
    <message>
        <source>平均(&amp;N):</source>
        <translation>Average &amp;N:</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>通道%1</source>
        <translation>Ch %1</translation>
    </message>
    <message>
        <source>%1 %2 无: %3</source>
        <translation>%1 %2 none: %3</translation>
    </message>
    <message>
        <source>记录太短：%1 次扫描，至少需要 %2 次，无指标</source>
        <translation>too short: %1 scans, at least %2: no figures</translation>
    </message>
    <message>
        <source>记录有间隙，缺少 %1 个样本，无指标</source>
        <translation>%1 samples missing (gaps in the record): no figures</translation>
    </message>
    <message>
        <source>削波：%1 个样本在量程两端，无指标</source>
        <translation>clipped: %1 samples at the ends of the span: no figures</translation>
    </message>
    <message>
        <source>无单音：只有噪声和偏移</source>
        <translation>no tone: noise and offset only</translation>
    </message>
    <message>
        <source>正弦拟合未收敛</source>
        <translation>the sine fit did not settle</translation>
    </message>
</context>
<context>
    <name>UpDownControl</name>
    <message>
        <source>增加</source>
        <translation>Increase</translation>
    </message>
    <message>
        <source>减少</source>
        <translation>Decrease</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>无法加载板卡驱动库。</source>
        <translation>The card driver library could not be loaded.</translation>
    </message>
</context>
</TS>
