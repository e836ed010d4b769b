<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AdvancedPage</name>
    <message>
        <source>高级设置</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>运行控制</source>
        <translation>Run control</translation>
    </message>
    <message>
        <source>人工</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>自主（芯片接管）</source>
        <translation>Autonomous (chip)</translation>
    </message>
    <message>
        <source>充电管</source>
        <translation>Charge MOSFET</translation>
    </message>
    <message>
        <source>放电管</source>
        <translation>Discharge MOSFET</translation>
    </message>
    <message>
        <source>均衡</source>
        <translation>Balancing</translation>
    </message>
    <message>
        <source>默认自主；切到人工后点按钮即可开关。</source>
        <translation>Autonomous by default; switch to manual, then click a button to turn it on or off.</translation>
    </message>
    <message>
        <source>方块=模块真实状态（绿=开 / 灰=关），人工或自主都一样。人工模式点击=下发取反命令；自主模式只读，全部交 BQ76952 保护逻辑控制。</source>
        <translation>The squares show the module&apos;s actual state (green = on / grey = off) in manual and autonomous mode alike. In manual mode a click sends the opposite command; autonomous mode is read-only, everything is left to the BQ76952 protection logic.</translation>
    </message>
    <message>
        <source>安全保护参数</source>
        <translation>Protection parameters</translation>
    </message>
    <message>
        <source>参数来源</source>
        <translation>Parameter source</translation>
    </message>
    <message>
        <source>未读回（显示模型库缺省）</source>
        <translation>Not read back (library defaults)</translation>
    </message>
    <message>
        <source>用户自定义</source>
        <translation>User-defined</translation>
    </message>
    <message>
        <source>模型库默认</source>
        <translation>Library defaults</translation>
    </message>
    <message>
        <source>设备备份（0x25）</source>
        <translation>Device backup (0x25)</translation>
    </message>
    <message>
        <source>可恢复上一版</source>
        <translation>Previous version restorable</translation>
    </message>
    <message>
        <source>不可用</source>
        <translation>Unavailable</translation>
    </message>
    <message>
        <source>过充 / 过放 / 温度 / 均衡 / 电流上限</source>
        <translation>Overcharge / over-discharge / temperature / balancing / current limits</translation>
    </message>
    <message>
        <source>打开配置</source>
        <translation>Configure</translation>
    </message>
    <message>
        <source>断开放电管</source>
        <translation>Turn off discharge MOSFET</translation>
    </message>
    <message>
        <source>断开充电管</source>
        <translation>Turn off charge MOSFET</translation>
    </message>
    <message>
        <source>断开放电管将切断负载供电，确定？</source>
        <translation>Turning off the discharge MOSFET cuts the power to the load. Continue?</translation>
    </message>
    <message>
        <source>断开充电管将停止对电池组充电，确定？</source>
        <translation>Turning off the charge MOSFET stops charging the pack. Continue?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认断开</source>
        <translation>Turn off</translation>
    </message>
</context>
<context>
    <name>AlarmNotifier</name>
    <message>
        <source>桌面通知不可用（%1），告警只在窗口内显示</source>
        <translation>Desktop notifications unavailable (%1); alarms are shown in the window only</translation>
    </message>
</context>
<context>
    <name>AlarmPage</name>
    <message>
        <source>告警与事件</source>
        <translation>Alarms and events</translation>
    </message>
    <message>
        <source> 条 · 通讯事件 </source>
        <translation> entries · link events </translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>暂无告警与事件记录</source>
        <translation>No alarms or events yet</translation>
    </message>
    <message>
        <source>通讯诊断（</source>
        <translation>Link diagnostics (</translation>
    </message>
    <message>
        <source> 条）</source>
        <translation> entries)</translation>
    </message>
    <message>
        <source>过压保护</source>
        <translation>Overvoltage protection</translation>
    </message>
    <message>
        <source>恢复 </source>
        <translation>Recovery </translation>
    </message>
    <message>
        <source>过流保护</source>
        <translation>Overcurrent protection</translation>
    </message>
    <message>
        <source>放电 </source>
        <translation>Discharge </translation>
    </message>
    <message>
        <source>充电 </source>
        <translation>Charge </translation>
    </message>
    <message>
        <source>过温保护</source>
        <translation>Overtemperature protection</translation>
    </message>
    <message>
        <source> °C 断开</source>
        <translation> °C cut-off</translation>
    </message>
    <message>
        <source>短路保护</source>
        <translation>Short-circuit protection</translation>
    </message>
    <message>
        <source>模块未上报此阈值</source>
        <translation>Not reported by the module</translation>
    </message>
</context>
<context>
    <name>AlreadyRunning</name>
    <message>
        <source>Kestrelon · BMS 实时监测</source>
        <translation>Kestrelon · BMS Live Monitor</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>AppShell</name>
    <message>
        <source>（进程 %1）</source>
        <translation> (process %1)</translation>
    </message>
    <message>
        <source>Kestrelon BMS 已在运行%1。为保护记录文件与设置，本次启动没有打开它们，请切换到已打开的窗口。</source>
        <translation>Kestrelon BMS is already running%1. To protect the record file and the settings, this start did not open them; please switch to the open window.</translation>
    </message>
</context>
<context>
    <name>BleClient</name>
    <message>
        <source>搜索 BLE 设备…</source>
        <translation>Searching for BLE devices…</translation>
    </message>
    <message>
        <source>BMS 设备</source>
        <translation>BMS device</translation>
    </message>
    <message>
        <source>连接 </source>
        <translation>Connecting to </translation>
    </message>
    <message>
        <source>发现服务…</source>
        <translation>Discovering services…</translation>
    </message>
    <message>
        <source>BLE 连接中（等待数据…）</source>
        <translation>BLE connecting (waiting for data…)</translation>
    </message>
    <message>
        <source>未连接（设备未暴露任何服务）</source>
        <translation>Not connected (the device offers no services)</translation>
    </message>
    <message>
        <source>未连接（未找到服务 FFE0）</source>
        <translation>Not connected (service FFE0 not found)</translation>
    </message>
    <message>
        <source>未连接（服务对象创建失败）</source>
        <translation>Not connected (could not create the service object)</translation>
    </message>
    <message>
        <source>未连接（未找到特征 FFE1）</source>
        <translation>Not connected (characteristic FFE1 not found)</translation>
    </message>
    <message>
        <source>BLE 连接断开（设备复位中）</source>
        <translation>BLE connection lost (device restarting)</translation>
    </message>
    <message>
        <source>BLE 搜索失败：</source>
        <translation>BLE search failed: </translation>
    </message>
    <message>
        <source>BLE 错误：</source>
        <translation>BLE error: </translation>
    </message>
    <message>
        <source>未连接（未找到 BLE 设备）</source>
        <translation>Not connected (no BLE device found)</translation>
    </message>
    <message>
        <source>未连接（未找到蓝牙适配器）</source>
        <translation>Not connected (no Bluetooth adapter found)</translation>
    </message>
    <message>
        <source>未连接（蓝牙未开启）</source>
        <translation>Not connected (Bluetooth is off)</translation>
    </message>
</context>
<context>
    <name>BmsFrame</name>
    <message>
        <source>人工关充电管</source>
        <translation>Manual: charge MOSFET off</translation>
    </message>
    <message>
        <source>人工开充电管</source>
        <translation>Manual: charge MOSFET on</translation>
    </message>
    <message>
        <source>人工关放电管</source>
        <translation>Manual: discharge MOSFET off</translation>
    </message>
    <message>
        <source>人工开放电管</source>
        <translation>Manual: discharge MOSFET on</translation>
    </message>
    <message>
        <source>GCD 开</source>
        <translation>GCD on</translation>
    </message>
    <message>
        <source>GCD 关</source>
        <translation>GCD off</translation>
    </message>
    <message>
        <source>均衡人工开</source>
        <translation>Manual: balancing on</translation>
    </message>
    <message>
        <source>均衡人工关</source>
        <translation>Manual: balancing off</translation>
    </message>
    <message>
        <source>均衡交还自主</source>
        <translation>Balancing handed back to autonomous</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>不支持</source>
        <translation>Not supported</translation>
    </message>
    <message>
        <source>忙</source>
        <translation>Busy</translation>
    </message>
    <message>
        <source>参数错误</source>
        <translation>Invalid parameter</translation>
    </message>
    <message>
        <source>状态不允许</source>
        <translation>Not allowed in the current state</translation>
    </message>
    <message>
        <source>电流 ≥1A，拒绝写入（请静置后重试）</source>
        <translation>Current ≥ 1 A, write refused (let the pack rest and try again)</translation>
    </message>
    <message>
        <source>已受理</source>
        <translation>Accepted</translation>
    </message>
    <message>
        <source>动作码不支持</source>
        <translation>Action code not supported</translation>
    </message>
    <message>
        <source>AFE 离线或写入失败</source>
        <translation>AFE offline or write failed</translation>
    </message>
    <message>
        <source>条件不满足</source>
        <translation>Conditions not met</translation>
    </message>
    <message>
        <source>I2C读故障</source>
        <translation>I2C read fault</translation>
    </message>
    <message>
        <source>I2C写故障</source>
        <translation>I2C write fault</translation>
    </message>
    <message>
        <source>数据合理性校验失败</source>
        <translation>Data plausibility check failed</translation>
    </message>
    <message>
        <source>配置区校验失败</source>
        <translation>Configuration area check failed</translation>
    </message>
    <message>
        <source>单体过压</source>
        <translation>Cell overvoltage</translation>
    </message>
    <message>
        <source>单体欠压</source>
        <translation>Cell undervoltage</translation>
    </message>
    <message>
        <source>充电过流</source>
        <translation>Charge overcurrent</translation>
    </message>
    <message>
        <source>放电过流</source>
        <translation>Discharge overcurrent</translation>
    </message>
    <message>
        <source>高温</source>
        <translation>High temperature</translation>
    </message>
    <message>
        <source>低温</source>
        <translation>Low temperature</translation>
    </message>
    <message>
        <source>短路</source>
        <translation>Short circuit</translation>
    </message>
    <message>
        <source>AFE通讯超时</source>
        <translation>AFE communication timeout</translation>
    </message>
    <message>
        <source>GCD回路异常</source>
        <translation>GCD circuit fault</translation>
    </message>
    <message>
        <source>均衡异常</source>
        <translation>Balancing fault</translation>
    </message>
    <message>
        <source>节点号冲突</source>
        <translation>Node ID conflict</translation>
    </message>
    <message>
        <source>保护锁定</source>
        <translation>Protection lockout</translation>
    </message>
    <message>
        <source>状态%1</source>
        <translation>Status %1</translation>
    </message>
    <message>
        <source>控制动作 0x%1</source>
        <translation>Control action 0x%1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>BmsModel</name>
    <message>
        <source>单体压差偏大</source>
        <translation>Cell voltage difference high</translation>
    </message>
    <message>
        <source>#%1 与 #%2 压差 %3 V，超过预警阈值 0.030 V，已启动均衡</source>
        <translation>#%1 and #%2 differ by %3 V, above the 0.030 V warning threshold; balancing started</translation>
    </message>
    <message>
        <source>电压校验异常</source>
        <translation>Voltage check failed</translation>
    </message>
    <message>
        <source>%1 节单体电压之和 %2 V 与总压 %3 V 相差 %4 V，超过 %5 V：请检查采样线与串数设置</source>
        <translation>The %1 cell voltages add up to %2 V, the pack voltage is %3 V: %4 V apart, more than %5 V. Check the sense wires and the cell count setting</translation>
    </message>
    <message>
        <source>温度偏高</source>
        <translation>Temperature high</translation>
    </message>
    <message>
        <source>当前 %1 °C，超过 45 °C 预警线，请检查散热与放电倍率</source>
        <translation>Now %1 °C, above the 45 °C warning line: check the cooling and the discharge rate</translation>
    </message>
    <message>
        <source>#7 与 #12 压差 0.061 V，超过预警阈值 0.030 V，已启动均衡</source>
        <translation>#7 and #12 differ by 0.061 V, above the 0.030 V warning threshold; balancing started</translation>
    </message>
    <message>
        <source>充电完成</source>
        <translation>Charging complete</translation>
    </message>
    <message>
        <source>充电电流降至 0.8 A，转浮充模式，SOC 100%</source>
        <translation>Charge current fell to 0.8 A, switched to float charging, SOC 100%</translation>
    </message>
    <message>
        <source>系统自检通过</source>
        <translation>Self-test passed</translation>
    </message>
    <message>
        <source>绝缘 / 温度采集 / 均衡电路 / CAN 通讯 自检正常</source>
        <translation>Insulation / temperature sensing / balancing circuit / CAN communication self-test OK</translation>
    </message>
    <message>
        <source>记录已停止：%1 · %2</source>
        <translation>Recording stopped: %1 · %2</translation>
    </message>
    <message>
        <source>当前数据来源无法记录：请先切到 USB 串口 / BLE / MQTT</source>
        <translation>The current data source cannot be recorded: switch to USB serial / BLE / MQTT first</translation>
    </message>
    <message>
        <source>没有可记录的连接：请先打开数据来源</source>
        <translation>No connection to record: open a data source first</translation>
    </message>
    <message>
        <source>记录文件创建失败：%1</source>
        <translation>Could not create the capture file: %1</translation>
    </message>
    <message>
        <source>开始记录：%1</source>
        <translation>Recording started: %1</translation>
    </message>
    <message>
        <source>记录已达上限 %1，已停止：%2</source>
        <translation>Capture reached its limit of %1 and stopped: %2</translation>
    </message>
    <message>
        <source>记录写入失败，已停止：%1（%2）</source>
        <translation>Capture write failed and stopped: %1 (%2)</translation>
    </message>
    <message>
        <source>%1 是%2，不是普通文件</source>
        <translation>%1 is %2, not a regular file</translation>
    </message>
    <message>
        <source>未知(%1)</source>
        <translation>Unknown (%1)</translation>
    </message>
    <message>
        <source>A-3.7V钴酸锂</source>
        <translation>A-3.7V lithium cobalt oxide</translation>
    </message>
    <message>
        <source>B-3.6V三元锂</source>
        <translation>B-3.6V NMC lithium</translation>
    </message>
    <message>
        <source>C-3.2V磷酸铁锂</source>
        <translation>C-3.2V LiFePO4</translation>
    </message>
    <message>
        <source>D-3.8V高压锂</source>
        <translation>D-3.8V high-voltage lithium</translation>
    </message>
    <message>
        <source>E-2.4V钛酸锂</source>
        <translation>E-2.4V lithium titanate</translation>
    </message>
    <message>
        <source>F-2.7V超级电容</source>
        <translation>F-2.7V supercapacitor</translation>
    </message>
    <message>
        <source>G-3.6V锂亚硫</source>
        <translation>G-3.6V lithium thionyl chloride</translation>
    </message>
    <message>
        <source>H-3.0V钠离子</source>
        <translation>H-3.0V sodium-ion</translation>
    </message>
    <message>
        <source>J-2.0V铅酸</source>
        <translation>J-2.0V lead-acid</translation>
    </message>
    <message>
        <source>K-1.2V镍氢</source>
        <translation>K-1.2V NiMH</translation>
    </message>
    <message>
        <source>未连接模块，命令未下发</source>
        <translation>Module not connected; command not sent</translation>
    </message>
    <message>
        <source>蓝牙 BLE 直连</source>
        <translation>Bluetooth LE direct</translation>
    </message>
    <message>
        <source>WiFi · MQTT 订阅</source>
        <translation>Wi-Fi · MQTT subscription</translation>
    </message>
    <message>
        <source>USB 串口 · Modbus-RTU</source>
        <translation>USB serial · Modbus-RTU</translation>
    </message>
    <message>
        <source>回放记录文件</source>
        <translation>Replay capture file</translation>
    </message>
    <message>
        <source>模拟数据（内置演示）</source>
        <translation>Simulation (built-in demo)</translation>
    </message>
    <message>
        <source>通讯方式：</source>
        <translation>Connection: </translation>
    </message>
    <message>
        <source>已从 Home Assistant 移除</source>
        <translation>Removed from Home Assistant</translation>
    </message>
    <message>
        <source>移除未获服务器确认（%1）</source>
        <translation>Removal not confirmed by the broker (%1)</translation>
    </message>
    <message>
        <source>网关已关闭</source>
        <translation>Gateway off</translation>
    </message>
    <message>
        <source>网关等待串口或蓝牙数据源</source>
        <translation>Gateway waiting for a serial or Bluetooth source</translation>
    </message>
    <message>
        <source>未连接 MQTT，无法移除 Home Assistant 设备</source>
        <translation>MQTT not connected; cannot remove the Home Assistant device</translation>
    </message>
    <message>
        <source>化学类型</source>
        <translation>Chemistry</translation>
    </message>
    <message>
        <source>电芯组容量</source>
        <translation>Pack capacity</translation>
    </message>
    <message>
        <source>串数</source>
        <translation>Cells in series</translation>
    </message>
    <message>
        <source>并数</source>
        <translation>Parallel strings</translation>
    </message>
    <message>
        <source>配置文件缺少字段 %1（%2）</source>
        <translation>Profile field %1 (%2) is missing</translation>
    </message>
    <message>
        <source>配置文件字段 %1（%2）应为整数</source>
        <translation>Profile field %1 (%2) must be an integer</translation>
    </message>
    <message>
        <source>配置文件字段 %1 超出范围：%2，须在 %3–%4%5</source>
        <translation>Profile field %1 out of range: %2, must be %3–%4%5</translation>
    </message>
    <message>
        <source>配置文件字段 %1（%2）应为文本</source>
        <translation>Profile field %1 (%2) must be text</translation>
    </message>
    <message>
        <source>配置文件字段 %1（%2）应为对象</source>
        <translation>Profile field %1 (%2) must be an object</translation>
    </message>
    <message>
        <source>配置文件不是有效的 JSON：%1（位置 %2）</source>
        <translation>The profile is not valid JSON: %1 (at %2)</translation>
    </message>
    <message>
        <source>配置文件不是 JSON 对象</source>
        <translation>The profile is not a JSON object</translation>
    </message>
    <message>
        <source>配置文件不是本程序的格式</source>
        <translation>The profile is not in this program&apos;s format</translation>
    </message>
    <message>
        <source>格式版本</source>
        <translation>Format version</translation>
    </message>
    <message>
        <source>配置文件版本 %1 高于本程序支持的 %2</source>
        <translation>Profile version %1 is newer than this program supports (%2)</translation>
    </message>
    <message>
        <source>配置文件版本 %1 无效</source>
        <translation>Profile version %1 is invalid</translation>
    </message>
    <message>
        <source>保存时间</source>
        <translation>Saved at</translation>
    </message>
    <message>
        <source>配置文件字段 保存时间 不是 ISO 8601 时间：%1</source>
        <translation>Profile field saved-at is not an ISO 8601 time: %1</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>化学类型名称</source>
        <translation>Chemistry name</translation>
    </message>
    <message>
        <source>电芯组参数</source>
        <translation>Pack configuration</translation>
    </message>
    <message>
        <source>保护参数</source>
        <translation>Protection parameters</translation>
    </message>
    <message>
        <source>配置文件的保护参数不可下发：</source>
        <translation>The profile&apos;s protection parameters cannot be sent: </translation>
    </message>
    <message>
        <source>化学类型 写 %1 / 读 %2</source>
        <translation>Chemistry written %1 / read %2</translation>
    </message>
    <message>
        <source>容量 写 %1 / 读 %2 mAh</source>
        <translation>Capacity written %1 / read %2 mAh</translation>
    </message>
    <message>
        <source>串数 写 %1 / 读 %2</source>
        <translation>Cells in series written %1 / read %2</translation>
    </message>
    <message>
        <source>并数 写 %1 / 读 %2</source>
        <translation>Parallel strings written %1 / read %2</translation>
    </message>
    <message>
        <source>过充保护 OV</source>
        <translation>Overcharge protection OV</translation>
    </message>
    <message>
        <source>过充恢复</source>
        <translation>Overcharge recovery</translation>
    </message>
    <message>
        <source>过放保护 UV</source>
        <translation>Over-discharge protection UV</translation>
    </message>
    <message>
        <source>过放恢复</source>
        <translation>Over-discharge recovery</translation>
    </message>
    <message>
        <source>充电过温</source>
        <translation>Charge overtemperature</translation>
    </message>
    <message>
        <source>放电过温</source>
        <translation>Discharge overtemperature</translation>
    </message>
    <message>
        <source>充电低温</source>
        <translation>Charge low temperature</translation>
    </message>
    <message>
        <source>放电低温</source>
        <translation>Discharge low temperature</translation>
    </message>
    <message>
        <source>均衡启动</source>
        <translation>Balancing start</translation>
    </message>
    <message>
        <source>充电过流保护</source>
        <translation>Charge overcurrent protection</translation>
    </message>
    <message>
        <source>放电过流保护</source>
        <translation>Discharge overcurrent protection</translation>
    </message>
    <message>
        <source>容量</source>
        <translation>Capacity</translation>
    </message>
    <message>
        <source>过充 OV 须在 2000–4500 mV</source>
        <translation>Overcharge OV must be 2000–4500 mV</translation>
    </message>
    <message>
        <source>过充恢复必须小于过充 OV</source>
        <translation>Overcharge recovery must be below overcharge OV</translation>
    </message>
    <message>
        <source>过放 UV 须在 1500–3500 mV</source>
        <translation>Over-discharge UV must be 1500–3500 mV</translation>
    </message>
    <message>
        <source>过放恢复必须大于过放 UV</source>
        <translation>Over-discharge recovery must be above over-discharge UV</translation>
    </message>
    <message>
        <source>温度阈值须在 -40–120 ℃</source>
        <translation>Temperature thresholds must be -40–120 ℃</translation>
    </message>
    <message>
        <source>充电低温必须低于充电过温</source>
        <translation>Charge low temperature must be below charge overtemperature</translation>
    </message>
    <message>
        <source>放电低温必须低于放电过温</source>
        <translation>Discharge low temperature must be below discharge overtemperature</translation>
    </message>
    <message>
        <source>均衡启动电压须在 1500–4500 mV</source>
        <translation>Balancing start voltage must be 1500–4500 mV</translation>
    </message>
    <message>
        <source>充电过流保护须在 1–300 A</source>
        <translation>Charge overcurrent protection must be 1–300 A</translation>
    </message>
    <message>
        <source>放电过流保护须在 1–400 A</source>
        <translation>Discharge overcurrent protection must be 1–400 A</translation>
    </message>
    <message>
        <source>容量须在 100–655300 mAh</source>
        <translation>Capacity must be 100–655300 mAh</translation>
    </message>
    <message>
        <source>%1 写 %2 / 读 %3 %4</source>
        <translation>%1 written %2 / read %3 %4</translation>
    </message>
    <message>
        <source>本地记录：存储文件头无法识别，原文件已另存为 %1</source>
        <translation>Local records: the storage file&apos;s header is not recognised; the original file was saved as %1</translation>
    </message>
    <message>
        <source>本地记录：无法打开存储文件（%1），本次仅内存记录</source>
        <translation>Local records: cannot open the storage file (%1); keeping records in memory for this run only</translation>
    </message>
    <message>
        <source>本地记录：已载入 %1 条历史采样（上限 %2 条 / 10 MB）</source>
        <translation>Local records: %1 samples loaded (limit %2 / 10 MB)</translation>
    </message>
    <message>
        <source>本地记录：已初始化存储（上限 %1 条 / 10 MB）</source>
        <translation>Local records: storage initialised (limit %1 / 10 MB)</translation>
    </message>
    <message>
        <source>本地记录：存储文件头无法识别，另存原文件失败（%1），原文件未改动，本次仅内存记录</source>
        <translation>Local records: the storage file&apos;s header is not recognised and saving the original failed (%1); the original is untouched, keeping records in memory for this run only</translation>
    </message>
    <message>
        <source>写入失败：%1 不是可写入的普通文件</source>
        <translation>Write failed: %1 is not a regular file that can be written</translation>
    </message>
    <message>
        <source>暂无记录可导出（需先连接模块采集至少一拍）</source>
        <translation>No records to export yet (connect a module and collect at least one sample first)</translation>
    </message>
    <message>
        <source>写入失败：%1</source>
        <translation>Write failed: %1</translation>
    </message>
    <message>
        <source>已导出 %1 条记录</source>
        <translation>%1 records exported</translation>
    </message>
    <message>
        <source>本地存储（云端待开通）</source>
        <translation>Local storage (cloud not yet available)</translation>
    </message>
    <message>
        <source>工况 0x15 已应答：MOS 0x%1 · 工况 0x%2 · 异常码 0x%3 · 循环 %4 次</source>
        <translation>Status 0x15 answered: MOS 0x%1 · state 0x%2 · fault code 0x%3 · %4 cycles</translation>
    </message>
    <message>
        <source>0x15 原始 MOS 位=0x%1（充/放/GCD=%2%3%4）· 稳定显示=0x%5</source>
        <translation>0x15 raw MOS bits=0x%1 (chg/dsg/GCD=%2%3%4) · shown steady=0x%5</translation>
    </message>
    <message>
        <source>运行控制生效：MOS 0x%1 → 0x%2（命令回读一致，立即采信）</source>
        <translation>Run control in effect: MOS 0x%1 → 0x%2 (read-back matches the command, taken at once)</translation>
    </message>
    <message>
        <source>工况稳定变化：MOS 0x%1 → 0x%2（%3 确认，原始 0x%4，I=%5A）</source>
        <translation>Steady state change: MOS 0x%1 → 0x%2 (%3 confirmed, raw 0x%4, I=%5A)</translation>
    </message>
    <message>
        <source>30s 无证据关断</source>
        <translation>30 s without evidence: off</translation>
    </message>
    <message>
        <source>已下发，等待设备应答…</source>
        <translation>Sent, waiting for the device to answer…</translation>
    </message>
    <message>
        <source>设备写入中…</source>
        <translation>Device writing…</translation>
    </message>
    <message>
        <source>设备重启中，等待回读…</source>
        <translation>Device restarting, waiting for the read-back…</translation>
    </message>
    <message>
        <source>v2.1（0x%1）</source>
        <translation>v2.1 (0x%1)</translation>
    </message>
    <message>
        <source>模拟数据</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>BLE 连接尝试 %1 秒无进展，已放弃并重新搜索</source>
        <translation>BLE connection attempt made no progress for %1 s; given up, searching again</translation>
    </message>
    <message>
        <source>BLE 自动重连（第 %1 次）</source>
        <translation>BLE reconnecting automatically (attempt %1)</translation>
    </message>
    <message>
        <source>设备复位中，BLE 自动重连已启动</source>
        <translation>Device restarting; BLE reconnects automatically</translation>
    </message>
    <message>
        <source>BLE 连接断开，自动重连已启动</source>
        <translation>BLE connection lost; reconnecting automatically</translation>
    </message>
    <message>
        <source>已下发参数，等待设备复位并自动重连 BLE</source>
        <translation>Parameters sent; waiting for the device to restart and BLE to reconnect</translation>
    </message>
    <message>
        <source>回放失败：没有记录文件（请先在 USB 串口 / BLE / MQTT 下打开记录）</source>
        <translation>Replay failed: no capture files (record one first under USB serial / BLE / MQTT)</translation>
    </message>
    <message>
        <source>收到帧 CMD=0x%1 · LEN=0x%2 · %3B</source>
        <translation>Frame received CMD=0x%1 · LEN=0x%2 · %3 B</translation>
    </message>
    <message>
        <source>基础参数下发</source>
        <translation>Pack configuration write</translation>
    </message>
    <message>
        <source>基础参数保存</source>
        <translation>Pack configuration save</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>保护参数写入</source>
        <translation>Protection parameter write</translation>
    </message>
    <message>
        <source>恢复上一版</source>
        <translation>Restore previous</translation>
    </message>
    <message>
        <source>心跳：协议 0x%1 · 基础参数%2</source>
        <translation>Heartbeat: protocol 0x%1 · pack configuration %2</translation>
    </message>
    <message>
        <source>已配置</source>
        <translation>configured</translation>
    </message>
    <message>
        <source>未配置</source>
        <translation>not configured</translation>
    </message>
    <message>
        <source>协议版本不一致：模块 0x%1 / 本机 0x%2</source>
        <translation>Protocol version mismatch: module 0x%1 / this program 0x%2</translation>
    </message>
    <message>
        <source>数据恢复：停滞 %1 秒后收到新数据</source>
        <translation>Data back: new data after %1 s stalled</translation>
    </message>
    <message>
        <source>数据停滞：%1 后超过 %2 秒未收到新数据</source>
        <translation>Data stalled: nothing new for more than %2 s after %1</translation>
    </message>
    <message>
        <source>（</source>
        <translation> (</translation>
    </message>
    <message>
        <source>）</source>
        <translation>)</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>设备复位后 BLE 已自动重连并重新握手</source>
        <translation>BLE reconnected and handshaken again after the device restart</translation>
    </message>
    <message>
        <source>请先选择串口</source>
        <translation>Choose a serial port first</translation>
    </message>
    <message>
        <source>配置文件写入中断：连接已断开，请重新连接后读取核对模块参数</source>
        <translation>Profile write interrupted: the connection was lost; reconnect, then read the module&apos;s parameters to check them</translation>
    </message>
    <message>
        <source>基础参数 0x20 </source>
        <translation>Pack configuration 0x20 </translation>
    </message>
    <message>
        <source>写参数失败：</source>
        <translation>Write failed: </translation>
    </message>
    <message>
        <source>已下发（0x20），等待模块回读核对…</source>
        <translation>Sent (0x20); waiting for the module&apos;s read-back to check…</translation>
    </message>
    <message>
        <source>下发基础参数（0x20）：%1 · %2 mAh · %3S%4P</source>
        <translation>Writing the pack configuration (0x20): %1 · %2 mAh · %3S%4P</translation>
    </message>
    <message>
        <source>已读回（0x22）</source>
        <translation>Read back (0x22)</translation>
    </message>
    <message>
        <source>当前数据来源不能读写模块参数（需 USB 串口或 BLE）</source>
        <translation>The current data source cannot read or write module parameters (needs USB serial or BLE)</translation>
    </message>
    <message>
        <source>请输入配置文件名称</source>
        <translation>Enter a profile name</translation>
    </message>
    <message>
        <source>配置文件名称不能含路径分隔符或以「.」开头：%1</source>
        <translation>A profile name must not contain a path separator or start with “.”: %1</translation>
    </message>
    <message>
        <source>保存失败：模拟数据源下无模块参数可保存</source>
        <translation>Save failed: the simulation has no module parameters to save</translation>
    </message>
    <message>
        <source>保存失败：请先读取模块的电芯组参数（0x21）和保护参数（0x24）</source>
        <translation>Save failed: read the module&apos;s pack configuration (0x21) and protection parameters (0x24) first</translation>
    </message>
    <message>
        <source>保存失败：</source>
        <translation>Save failed: </translation>
    </message>
    <message>
        <source>保存失败：已有同名配置文件 %1，请换一个名称</source>
        <translation>Save failed: a profile named %1 already exists; choose another name</translation>
    </message>
    <message>
        <source>保存失败：模块当前参数不完整——</source>
        <translation>Save failed: the module&apos;s current parameters are incomplete: </translation>
    </message>
    <message>
        <source>保存失败：%1（%2）</source>
        <translation>Save failed: %1 (%2)</translation>
    </message>
    <message>
        <source>已保存配置文件：%1</source>
        <translation>Profile saved: %1</translation>
    </message>
    <message>
        <source>未载入：上一个配置文件仍在写入</source>
        <translation>Not loaded: the previous profile is still being written</translation>
    </message>
    <message>
        <source>未载入：</source>
        <translation>Not loaded: </translation>
    </message>
    <message>
        <source>未载入：无法打开 %1（%2）</source>
        <translation>Not loaded: cannot open %1 (%2)</translation>
    </message>
    <message>
        <source>是%1，不是普通文件</source>
        <translation>is a %1, not a regular file</translation>
    </message>
    <message>
        <source>未载入：%1 过大（%2 字节），不是配置文件</source>
        <translation>Not loaded: %1 is too large (%2 bytes) to be a profile</translation>
    </message>
    <message>
        <source>未载入 %1：%2</source>
        <translation>Not loaded %1: %2</translation>
    </message>
    <message>
        <source>已载入 %1：模拟数据源下无模块可比较或写入</source>
        <translation>Loaded %1: the simulation has no module to compare with or write to</translation>
    </message>
    <message>
        <source>已载入 %1：</source>
        <translation>Loaded %1: </translation>
    </message>
    <message>
        <source>已载入 %1：正在读取模块当前参数以比较…</source>
        <translation>Loaded %1: reading the module&apos;s current parameters to compare…</translation>
    </message>
    <message>
        <source>已载入 %1：与模块当前参数一致</source>
        <translation>Loaded %1: matches the module&apos;s current parameters</translation>
    </message>
    <message>
        <source>已载入 %1：%2 项与模块不同，请核对后确认写入</source>
        <translation>Loaded %1: %2 settings differ from the module; check them, then confirm the write</translation>
    </message>
    <message>
        <source>已取消写入配置文件 %1</source>
        <translation>Profile write %1 cancelled</translation>
    </message>
    <message>
        <source>没有待写入的配置文件</source>
        <translation>No profile waiting to be written</translation>
    </message>
    <message>
        <source>配置文件正在写入</source>
        <translation>A profile is being written</translation>
    </message>
    <message>
        <source>模拟数据源下无模块可写</source>
        <translation>The simulation has no module to write to</translation>
    </message>
    <message>
        <source>模块当前参数尚未读回，暂不能写入</source>
        <translation>The module&apos;s current parameters have not been read back yet; cannot write</translation>
    </message>
    <message>
        <source>上一次写入尚未完成，请稍候</source>
        <translation>The previous write has not finished; please wait</translation>
    </message>
    <message>
        <source>未写入配置文件：</source>
        <translation>Profile not written: </translation>
    </message>
    <message>
        <source>模块参数与配置文件 %1 一致，无需写入</source>
        <translation>The module&apos;s parameters match profile %1; nothing to write</translation>
    </message>
    <message>
        <source>正在写入配置文件 %1：基础参数…</source>
        <translation>Writing profile %1: pack configuration…</translation>
    </message>
    <message>
        <source>配置文件写入失败：基础参数未下发——</source>
        <translation>Profile write failed: the pack configuration was not sent: </translation>
    </message>
    <message>
        <source>配置文件已写入并核对：%1</source>
        <translation>Profile written and checked: %1</translation>
    </message>
    <message>
        <source>正在写入配置文件 %1：保护参数…</source>
        <translation>Writing profile %1: protection parameters…</translation>
    </message>
    <message>
        <source>未下发：</source>
        <translation>Not sent: </translation>
    </message>
    <message>
        <source>配置文件写入失败：保护参数未下发——</source>
        <translation>Profile write failed: the protection parameters were not sent: </translation>
    </message>
    <message>
        <source>配置文件写入中止（基础参数）：%1；保护参数未写</source>
        <translation>Profile write stopped (pack configuration): %1; protection parameters not written</translation>
    </message>
    <message>
        <source>配置文件写入未完成（保护参数）：</source>
        <translation>Profile write not finished (protection parameters): </translation>
    </message>
    <message>
        <source>配置文件写入中断：连接已切换，请读取后核对模块参数</source>
        <translation>Profile write interrupted: the connection changed; read the module&apos;s parameters to check them</translation>
    </message>
    <message>
        <source>配置文件写入未完成：模块未在时限内回读，请读取后核对</source>
        <translation>Profile write not finished: the module did not read back in time; read the parameters to check them</translation>
    </message>
    <message>
        <source>保护参数 0x23 </source>
        <translation>Protection parameters 0x23 </translation>
    </message>
    <message>
        <source>恢复上一版 0x25 </source>
        <translation>Restore previous 0x25 </translation>
    </message>
    <message>
        <source>设置：%1，本次不读取也不保存设置</source>
        <translation>Settings: %1; settings are neither read nor saved in this run</translation>
    </message>
    <message>
        <source>设置：已存告警超过 %1 条，已舍弃最旧的 %2 条</source>
        <translation>Settings: more than %1 stored alarms; the oldest %2 were dropped</translation>
    </message>
    <message>
        <source>设置：已存归档采样超过 %1 条，已舍弃最旧的 %2 条</source>
        <translation>Settings: more than %1 stored archive samples; the oldest %2 were dropped</translation>
    </message>
    <message>
        <source>设置：已从已存告警中移除 %1 条示例告警</source>
        <translation>Settings: %1 example alarms removed from the stored alarms</translation>
    </message>
    <message>
        <source>另一项参数写入尚未结束，请等待其结果</source>
        <translation>Another parameter write has not finished; wait for its result</translation>
    </message>
    <message>
        <source>配置文件正在写入，请等待其结果</source>
        <translation>A profile is being written; wait for its result</translation>
    </message>
    <message>
        <source>恢复完成，参数已生效</source>
        <translation>Restore complete, parameters in effect</translation>
    </message>
    <message>
        <source>写入完成，参数已生效</source>
        <translation>Write complete, parameters in effect</translation>
    </message>
    <message>
        <source>模块拒绝：</source>
        <translation>Module refused: </translation>
    </message>
    <message>
        <source>回读与下发不一致：</source>
        <translation>Read-back differs from what was sent: </translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>恢复未确认：模块未回执，读回参数与恢复前相同</source>
        <translation>Restore not confirmed: no reply from the module, the parameters read back are the same as before the restore</translation>
    </message>
    <message>
        <source>恢复未确认：模块未回执，无法判断是否已恢复</source>
        <translation>Restore not confirmed: no reply from the module, cannot tell whether it restored</translation>
    </message>
    <message>
        <source>模块未应答：未收到回读，结果未知，请读取后核对</source>
        <translation>Module did not answer: no read-back received, result unknown; read the parameters to check</translation>
    </message>
    <message>
        <source>写入中断：连接已断开，结果未知，请重新连接后读取核对</source>
        <translation>Write interrupted: the connection was lost, result unknown; reconnect and read the parameters to check</translation>
    </message>
    <message>
        <source>基础参数已核对：回读与下发一致（%1 · %2 mAh · %3S%4P）</source>
        <translation>Pack configuration checked: read-back matches what was sent (%1 · %2 mAh · %3S%4P)</translation>
    </message>
    <message>
        <source>基础参数</source>
        <translation>Pack configuration</translation>
    </message>
    <message>
        <source>已写入并核对：回读与下发一致</source>
        <translation>Written and checked: read-back matches what was sent</translation>
    </message>
    <message>
        <source>保护参数已核对：回读与下发一致（12 项）</source>
        <translation>Protection parameters checked: read-back matches what was sent (12 values)</translation>
    </message>
    <message>
        <source>；已核对：12 项与下发一致</source>
        <translation>; checked: 12 values match what was sent</translation>
    </message>
    <message>
        <source>恢复上一版已确认；</source>
        <translation>Restore of the previous version confirmed; </translation>
    </message>
    <message>
        <source>恢复上一版：</source>
        <translation>Restore previous: </translation>
    </message>
    <message>
        <source>当前数据源只读，命令未下发</source>
        <translation>The current data source is read-only; command not sent</translation>
    </message>
    <message>
        <source>电芯组参数需连接模块后读取（当前为模拟数据）</source>
        <translation>The pack configuration is read from a connected module (now showing the simulation)</translation>
    </message>
    <message>
        <source>读取失败：</source>
        <translation>Read failed: </translation>
    </message>
    <message>
        <source>已请求读取（0x21）…</source>
        <translation>Read requested (0x21)…</translation>
    </message>
    <message>
        <source>读取电芯组基础参数（0x21）</source>
        <translation>Reading the pack configuration (0x21)</translation>
    </message>
    <message>
        <source>写参数失败：模拟数据源下无模块可写</source>
        <translation>Write failed: the simulation has no module to write to</translation>
    </message>
    <message>
        <source>写参数失败：化学类型须为 1–10（收到 %1）</source>
        <translation>Write failed: chemistry must be 1–10 (got %1)</translation>
    </message>
    <message>
        <source>写参数失败：容量须 100–655300 mAh（收到 %1）</source>
        <translation>Write failed: capacity must be 100–655300 mAh (got %1)</translation>
    </message>
    <message>
        <source>写参数失败：串数须 1–16（收到 %1）</source>
        <translation>Write failed: cells in series must be 1–16 (got %1)</translation>
    </message>
    <message>
        <source>写参数失败：并数须 1–16（收到 %1）</source>
        <translation>Write failed: parallel strings must be 1–16 (got %1)</translation>
    </message>
    <message>
        <source>电芯组：%1 · %2 · %3S%4P · %5 mAh</source>
        <translation>Pack: %1 · %2 · %3S%4P · %5 mAh</translation>
    </message>
    <message>
        <source>串数不一致：声明 %1S / 识别 %2S —— 请核对电芯组参数</source>
        <translation>Cell count mismatch: set %1S / detected %2S. Check the pack configuration</translation>
    </message>
    <message>
        <source>模拟数据源下无模块可读</source>
        <translation>The simulation has no module to read from</translation>
    </message>
    <message>
        <source>未读取：</source>
        <translation>Not read: </translation>
    </message>
    <message>
        <source>已请求读回保护参数（0x24）…</source>
        <translation>Protection parameters read-back requested (0x24)…</translation>
    </message>
    <message>
        <source>已下发（0x23），模块备份旧版→落盘→重刷 AFE，约 1 秒后重启…</source>
        <translation>Sent (0x23); the module backs up the old version → stores → reprograms the AFE and restarts after about 1 s…</translation>
    </message>
    <message>
        <source>模拟数据源下无模块可恢复</source>
        <translation>The simulation has no module to restore</translation>
    </message>
    <message>
        <source>未恢复：</source>
        <translation>Not restored: </translation>
    </message>
    <message>
        <source>设备未回备份可用标志：仍发 0x25，若回「不支持」则需重新下发 0x23</source>
        <translation>The device did not report a backup as available: 0x25 is sent anyway; if it answers “not supported”, send 0x23 again</translation>
    </message>
    <message>
        <source>已发恢复指令（0x25），设备回放上一版并重启…</source>
        <translation>Restore command sent (0x25); the device restores the previous version and restarts…</translation>
    </message>
    <message>
        <source>已读回：OV %1 / UV %2 mV · 来源%3 · 备份%4</source>
        <translation>Read back: OV %1 / UV %2 mV · source %3 · backup %4</translation>
    </message>
    <message>
        <source>用户自定义</source>
        <translation>User-defined</translation>
    </message>
    <message>
        <source>模型库默认</source>
        <translation>Library defaults</translation>
    </message>
    <message>
        <source>可用(0x25)</source>
        <translation>available (0x25)</translation>
    </message>
    <message>
        <source>不可用</source>
        <translation>unavailable</translation>
    </message>
    <message>
        <source>充电管</source>
        <translation>Charge MOSFET</translation>
    </message>
    <message>
        <source>放电管</source>
        <translation>Discharge MOSFET</translation>
    </message>
    <message>
        <source>均衡</source>
        <translation>Balancing</translation>
    </message>
    <message>
        <source>开</source>
        <translation>on</translation>
    </message>
    <message>
        <source>关</source>
        <translation>off</translation>
    </message>
    <message>
        <source>未切换：</source>
        <translation>Not switched: </translation>
    </message>
    <message>
        <source>已切到人工：四个控件可点击；按钮显示命令意图，实际回读见下方提示。</source>
        <translation>Switched to manual: the four controls can be clicked; the buttons show the command sent, the actual read-back is shown below.</translation>
    </message>
    <message>
        <source>已切到自主：模拟源无模块可交还</source>
        <translation>Switched to autonomous: the simulation has no module to hand back to</translation>
    </message>
    <message>
        <source>已切到自主：均衡交还芯片（0x0D），撤销 MOS 人工禁止（0x02/0x04）</source>
        <translation>Switched to autonomous: balancing handed back to the chip (0x0D), manual MOSFET blocks lifted (0x02/0x04)</translation>
    </message>
    <message>
        <source>；GCD 无交还动作码，保持当前状态</source>
        <translation>; GCD has no hand-back action code and keeps its state</translation>
    </message>
    <message>
        <source>交还未完成：</source>
        <translation>Hand-back not finished: </translation>
    </message>
    <message>
        <source>，模块可能仍处于人工状态</source>
        <translation>, the module may still be in manual mode</translation>
    </message>
    <message>
        <source>当前为自主模式，请先点「人工」再控制</source>
        <translation>Autonomous mode: click “Manual” first to take control</translation>
    </message>
    <message>
        <source>运行控制需连接模块后使用（当前为模拟数据）</source>
        <translation>Run control needs a connected module (now showing the simulation)</translation>
    </message>
    <message>
        <source>%1 → %2，命令已下发，等待 0x80 应答与 0x15 回读</source>
        <translation>%1 → %2: command sent, waiting for the 0x80 reply and the 0x15 read-back</translation>
    </message>
    <message>
        <source>运行控制：%1（0x14 动作 0x%2，待 0x80/0x15 确认）</source>
        <translation>Run control: %1 (0x14 action 0x%2, awaiting 0x80/0x15 confirmation)</translation>
    </message>
    <message>
        <source>自主模式：MOS 由 BQ76952 保护逻辑控制，均衡由芯片自主算法决定；四个控件只读。</source>
        <translation>Autonomous mode: the MOSFETs are controlled by the BQ76952 protection logic, balancing by the chip&apos;s own algorithm; the four controls are read-only.</translation>
    </message>
    <message>
        <source>人工命令 充%1/放%2/GCD%3/均衡%4</source>
        <translation>Manual commands charge %1 / discharge %2 / GCD %3 / balancing %4</translation>
    </message>
    <message>
        <source>实际回读 充%1/放%2/GCD%3/均衡%4</source>
        <translation>Actual read-back charge %1 / discharge %2 / GCD %3 / balancing %4</translation>
    </message>
    <message>
        <source>均衡已下令开但当前未旁路：下位机按条件自动暂停（放电中 / 压差不足 20mV / 保护故障），条件恢复后自动继续。</source>
        <translation>Balancing was ordered on but no cell is bypassed: the module pauses by itself under its conditions (discharging / difference below 20 mV / protection fault) and resumes once they clear.</translation>
    </message>
    <message>
        <source>充电管已下令开但未导通：保护逻辑或 AFE 禁止，人工开只撤销人工禁止，不能压过保护。</source>
        <translation>The charge MOSFET was ordered on but does not conduct: blocked by the protection logic or the AFE; manual on only lifts the manual block and cannot override protection.</translation>
    </message>
    <message>
        <source>放电管已下令开但未导通：保护逻辑或 AFE 禁止。</source>
        <translation>The discharge MOSFET was ordered on but does not conduct: blocked by the protection logic or the AFE.</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>当前正在放电或压差不足 20mV，暂不启动均衡</source>
        <translation>Discharging or cell voltage difference below 20 mV: balancing does not start yet</translation>
    </message>
    <message>
        <source>%1：%2，实际状态以 0x15 回读为准</source>
        <translation>%1: %2; the actual state is what 0x15 reads back</translation>
    </message>
    <message>
        <source>运行控制应答 0x80：status=%1 · %2</source>
        <translation>Run control reply 0x80: status=%1 · %2</translation>
    </message>
</context>
<context>
    <name>CaptureFile</name>
    <message>
        <source>不是普通文件（是%1）</source>
        <translation>Not a regular file (%1)</translation>
    </message>
    <message>
        <source>无法打开记录文件（%1）</source>
        <translation>Cannot open the capture file (%1)</translation>
    </message>
    <message>
        <source>文件为空，不是记录文件</source>
        <translation>The file is empty; it is not a capture file</translation>
    </message>
    <message>
        <source>不是本程序的记录文件（文件标识不符）</source>
        <translation>Not a capture file of this program (the file signature does not match)</translation>
    </message>
    <message>
        <source>记录文件的文件头不完整</source>
        <translation>The capture file&apos;s header is incomplete</translation>
    </message>
    <message>
        <source>记录文件格式版本 %1 不受支持（本程序支持到版本 %2）</source>
        <translation>Capture file format version %1 is not supported (this program supports up to version %2)</translation>
    </message>
    <message>
        <source>记录文件的数据来源未知（代码 %1）</source>
        <translation>Unknown data source in the capture file (code %1)</translation>
    </message>
</context>
<context>
    <name>CaptureSwitch</name>
    <message>
        <source>记录接收数据</source>
        <translation>Record received data</translation>
    </message>
    <message>
        <source>记录中：</source>
        <translation>Recording: </translation>
    </message>
    <message>
        <source>把本次连接收到的全部数据写入记录文件，可在“回放记录文件”中重放</source>
        <translation>Writes everything this connection receives to a capture file, which “Replay capture file” can play back</translation>
    </message>
</context>
<context>
    <name>CellAdvice</name>
    <message>
        <source>等待数据</source>
        <translation>Waiting for data</translation>
    </message>
    <message>
        <source>尚未收到电芯电压。连接模块或切到真实数据源后，这里会基于实测值给出意见。</source>
        <translation>No cell voltages received yet. Once a module is connected or a real data source is chosen, advice based on the measured values appears here.</translation>
    </message>
    <message>
        <source>电压一致性</source>
        <translation>Voltage consistency</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>当前 </source>
        <translation>Currently </translation>
    </message>
    <message>
        <source>%。SOC 是剩余电量占额定容量的估算比例，</source>
        <translation>%. SOC is the estimated share of the rated capacity that remains, </translation>
    </message>
    <message>
        <source>由安时积分配合电压修正得到，长时间静置后会有漂移；</source>
        <translation>worked out by amp-hour counting with voltage correction; it drifts after long periods at rest; </translation>
    </message>
    <message>
        <source>它是估算值而非实测容量，满充后显示 99% 属正常。</source>
        <translation>it is an estimate, not a measured capacity, and 99% after a full charge is normal.</translation>
    </message>
    <message>
        <source>%。SOH 是当前可放出容量相对额定容量的比例，</source>
        <translation>%. SOH is the capacity that can be discharged now as a share of the rated capacity </translation>
    </message>
    <message>
        <source>反映老化程度；短期波动不代表衰减，要看几个月尺度的趋势。</source>
        <translation>and shows the ageing; short-term swings are not degradation, look at the trend over months.</translation>
    </message>
    <message>
        <source>内阻</source>
        <translation>Internal resistance</translation>
    </message>
    <message>
        <source>当前固件不上报内阻，CSV 中该列写 0。内阻的意义：同样电流下内阻越大压降越大、</source>
        <translation>The current firmware does not report the internal resistance; its CSV column holds 0. Why it matters: at the same current a higher internal resistance means a larger voltage drop </translation>
    </message>
    <message>
        <source>发热越多，电芯老化通常先表现为内阻上升。若需要该指标，</source>
        <translation>and more heat, and an ageing cell usually shows a rising internal resistance first. Getting this figure </translation>
    </message>
    <message>
        <source>得由下位机增加测量并纳入上报协议。</source>
        <translation>needs the module firmware to measure it and add it to its reports.</translation>
    </message>
    <message>
        <source>压差已达到下位机 20 mV 的旁路门槛，</source>
        <translation>The voltage difference has reached the module&apos;s 20 mV bypass threshold; </translation>
    </message>
    <message>
        <source>当前正旁路 </source>
        <translation>now bypassing </translation>
    </message>
    <message>
        <source> 节；</source>
        <translation> cells; </translation>
    </message>
    <message>
        <source>但均衡未启动；</source>
        <translation>but balancing has not started; </translation>
    </message>
    <message>
        <source>下位机每轮只挑最高的 4 串旁路，压差是阶梯式下降，不会一次拉平。</source>
        <translation>each round the module bypasses only the 4 highest cells, so the difference falls in steps, not all at once.</translation>
    </message>
    <message>
        <source>压差低于 20 mV 门槛，下位机不会启动旁路，这个区间对可放出容量影响很小。</source>
        <translation>The voltage difference is below the 20 mV threshold, so the module does not bypass any cell; in this range the effect on usable capacity is small.</translation>
    </message>
    <message>
        <source>最高 #</source>
        <translation>Highest #</translation>
    </message>
    <message>
        <source> V，最低 #</source>
        <translation> V, lowest #</translation>
    </message>
    <message>
        <source> V，平均 </source>
        <translation> V, average </translation>
    </message>
    <message>
        <source> V。</source>
        <translation> V. </translation>
    </message>
    <message>
        <source>基本静置</source>
        <translation>at rest</translation>
    </message>
    <message>
        <source>充电中</source>
        <translation>charging</translation>
    </message>
    <message>
        <source>放电中</source>
        <translation>discharging</translation>
    </message>
    <message>
        <source>干路电流 </source>
        <translation>Pack current </translation>
    </message>
    <message>
        <source> A（</source>
        <translation> A (</translation>
    </message>
    <message>
        <source>；正为充电、负为放电）。</source>
        <translation>; positive is charging, negative discharging). </translation>
    </message>
    <message>
        <source>电流越大，线阻与内阻造成的压降越明显，单体压差会被放大，</source>
        <translation>The higher the current, the larger the voltage drop across wiring and internal resistance, which widens the cell voltage difference, </translation>
    </message>
    <message>
        <source>所以判断一致性最好在静置或小电流时看。</source>
        <translation>so judge the consistency at rest or at a low current.</translation>
    </message>
    <message>
        <source>实测 </source>
        <translation>Measured </translation>
    </message>
    <message>
        <source> °C，本次峰值 </source>
        <translation> °C, peak this session </translation>
    </message>
    <message>
        <source> °C。</source>
        <translation> °C. </translation>
    </message>
    <message>
        <source>尚未读回模块保护参数（0x24），无法给出阈值余量。</source>
        <translation>The module&apos;s protection parameters (0x24) have not been read back, so no margin to the thresholds can be given.</translation>
    </message>
    <message>
        <source>模块生效阈值：充电过温 </source>
        <translation>Module thresholds in effect: charge overtemperature </translation>
    </message>
    <message>
        <source> °C、放电过温 </source>
        <translation> °C, discharge overtemperature </translation>
    </message>
    <message>
        <source> °C、充电低温 </source>
        <translation> °C, charge low temperature </translation>
    </message>
    <message>
        <source> °C、放电低温 </source>
        <translation> °C, discharge low temperature </translation>
    </message>
    <message>
        <source>峰值已触及过温阈值，会触发保护关断。</source>
        <translation>The peak has reached the overtemperature threshold, which trips a protective shutdown.</translation>
    </message>
    <message>
        <source>距过温阈值不足 5 °C，注意散热。</source>
        <translation>Less than 5 °C below the overtemperature threshold: watch the cooling.</translation>
    </message>
    <message>
        <source>距过温阈值还有 </source>
        <translation>Margin to the overtemperature threshold: </translation>
    </message>
    <message>
        <source> °C 余量。</source>
        <translation> °C.</translation>
    </message>
</context>
<context>
    <name>CellChart</name>
    <message>
        <source>等待电芯数据…</source>
        <translation>Waiting for cell data…</translation>
    </message>
    <message>
        <source>数据采集中（需 2 点以上）…</source>
        <translation>Collecting data (needs at least 2 points)…</translation>
    </message>
    <message>
        <source> 串 × </source>
        <translation> cells × </translation>
    </message>
    <message>
        <source> 点 · V</source>
        <translation> points · V</translation>
    </message>
</context>
<context>
    <name>CellList</name>
    <message>
        <source> 串</source>
        <translation> cells</translation>
    </message>
    <message>
        <source>最高 #</source>
        <translation>Max #</translation>
    </message>
    <message>
        <source>最低 #</source>
        <translation>Min #</translation>
    </message>
    <message>
        <source>总压 Σ</source>
        <translation>Total Σ</translation>
    </message>
</context>
<context>
    <name>CellsPage</name>
    <message>
        <source>电芯详情 · </source>
        <translation>Cell details · </translation>
    </message>
    <message>
        <source> 串</source>
        <translation> cells</translation>
    </message>
    <message>
        <source> 串累加</source>
        <translation> cells summed</translation>
    </message>
    <message>
        <source>最高单体</source>
        <translation>Highest cell</translation>
    </message>
    <message>
        <source> 号电芯</source>
        <translation> cell number</translation>
    </message>
    <message>
        <source>最低单体</source>
        <translation>Lowest cell</translation>
    </message>
    <message>
        <source>平均电压</source>
        <translation>Average voltage</translation>
    </message>
    <message>
        <source> 串串联</source>
        <translation> cells in series</translation>
    </message>
    <message>
        <source>压差 ΔV</source>
        <translation>Difference ΔV</translation>
    </message>
    <message>
        <source>均衡门槛 0.020 V</source>
        <translation>Balancing threshold 0.020 V</translation>
    </message>
    <message>
        <source>电芯曲线 · </source>
        <translation>Cell curves · </translation>
    </message>
    <message>
        <source>随电芯范围</source>
        <translation>Fit to cells</translation>
    </message>
    <message>
        <source>固定 0~5 V</source>
        <translation>Fixed 0–5 V</translation>
    </message>
    <message>
        <source>Y 轴固定 0~5 V；</source>
        <translation>Y axis fixed at 0–5 V; </translation>
    </message>
    <message>
        <source>Y 轴随电芯电压范围缩放（上下留余量）；</source>
        <translation>Y axis follows the cells&apos; voltage range (with a margin above and below); </translation>
    </message>
    <message>
        <source>每 2 秒一点，显示最近 150 点（约 5 分钟）。</source>
        <translation>one point every 2 s, the last 150 points shown (about 5 minutes). </translation>
    </message>
    <message>
        <source>线条越聚拢说明一致性越好；均衡启动时偏高串的曲线会先向下靠拢。</source>
        <translation>The closer the lines, the better the consistency; when balancing starts, the curves of the higher cells come down first.</translation>
    </message>
    <message>
        <source>电芯组参考意见</source>
        <translation>Advice on the pack</translation>
    </message>
    <message>
        <source>数据导出</source>
        <translation>Data export</translation>
    </message>
    <message>
        <source>已记录</source>
        <translation>Recorded</translation>
    </message>
    <message>
        <source> 条</source>
        <translation> records</translation>
    </message>
    <message>
        <source>每 2 秒记录一条，含各串电压、电流、温度、SOC、SOH、内阻；</source>
        <translation>One record every 2 s with every cell voltage, current, temperature, SOC, SOH and internal resistance; </translation>
    </message>
    <message>
        <source>固定占用 10 MB，写满后自动覆盖最旧记录。</source>
        <translation>it takes a fixed 10 MB and, once full, overwrites the oldest records. </translation>
    </message>
    <message>
        <source>升级安装会保留这些数据，卸载重装则随之清除。</source>
        <translation>An upgrade keeps these records; uninstalling and reinstalling removes them. </translation>
    </message>
    <message>
        <source>暂未上报的指标（如内阻）按 0 写入。</source>
        <translation>Values not reported yet (such as internal resistance) are written as 0.</translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation>Export CSV</translation>
    </message>
</context>
<context>
    <name>CondChip</name>
    <message>
        <source> 开</source>
        <translation> on</translation>
    </message>
    <message>
        <source> 关</source>
        <translation> off</translation>
    </message>
</context>
<context>
    <name>ContactInfo</name>
    <message>
        <source>公司网站</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>技术支持</source>
        <translation>Technical support</translation>
    </message>
    <message>
        <source>商务 QQ</source>
        <translation>Sales QQ</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>商务微信</source>
        <translation>Sales WeChat</translation>
    </message>
    <message>
        <source>小程序</source>
        <translation>WeChat mini program</translation>
    </message>
    <message>
        <source>微信服务号</source>
        <translation>WeChat service account</translation>
    </message>
    <message>
        <source>每一节电芯，都看得见</source>
        <translation>Every cell in plain sight</translation>
    </message>
</context>
<context>
    <name>CurvePage</name>
    <message>
        <source>本地归档（</source>
        <translation>Local archive (</translation>
    </message>
    <message>
        <source> 点）</source>
        <translation> points)</translation>
    </message>
    <message>
        <source>实时（最近 80 点）</source>
        <translation>Live (last 80 points)</translation>
    </message>
    <message>
        <source>历史曲线</source>
        <translation>History curves</translation>
    </message>
    <message>
        <source>电压</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>功率</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>实时</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>本地归档</source>
        <translation>Local archive</translation>
    </message>
    <message>
        <source>峰值电压</source>
        <translation>Peak voltage</translation>
    </message>
    <message>
        <source>今日 </source>
        <translation>Today </translation>
    </message>
    <message>
        <source>待数据</source>
        <translation>Awaiting data</translation>
    </message>
    <message>
        <source>谷值电压</source>
        <translation>Lowest voltage</translation>
    </message>
    <message>
        <source>峰值功率</source>
        <translation>Peak power</translation>
    </message>
    <message>
        <source>最高温度</source>
        <translation>Highest temperature</translation>
    </message>
</context>
<context>
    <name>DangerPill</name>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>DbusNotifications</name>
    <message>
        <source>没有会话总线</source>
        <translation>no session bus</translation>
    </message>
</context>
<context>
    <name>DeviceInfoCard</name>
    <message>
        <source>设备信息</source>
        <translation>Device information</translation>
    </message>
    <message>
        <source>设备型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>更新中…</source>
        <translation>Updating…</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>APP 版本 v</source>
        <translation>App version v</translation>
    </message>
    <message>
        <source>（有新版本时点右上角检查更新）</source>
        <translation> (press “Check for updates” to look for a newer one)</translation>
    </message>
    <message>
        <source>通讯方式</source>
        <translation>Communication</translation>
    </message>
    <message>
        <source>电池规格</source>
        <translation>Pack rating</translation>
    </message>
    <message>
        <source>—（未读取）</source>
        <translation>— (not read)</translation>
    </message>
    <message>
        <source>化学体系</source>
        <translation>Chemistry</translation>
    </message>
</context>
<context>
    <name>FileChooser</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>GatewayCard</name>
    <message>
        <source>发布到 MQTT（网关）</source>
        <translation>Publish to MQTT (gateway)</translation>
    </message>
    <message>
        <source>串口或蓝牙数据源在线时，把实时数据发布到 MQTT 服务器，供其他监控端、看板和 Home Assistant 订阅。</source>
        <translation>While a serial or Bluetooth source is online, the live data is published to an MQTT broker for other monitors, dashboards and Home Assistant to subscribe to.</translation>
    </message>
    <message>
        <source>启用网关</source>
        <translation>Enable gateway</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>Broker</translation>
    </message>
    <message>
        <source>未设置</source>
        <translation>Not set</translation>
    </message>
    <message>
        <source>（TLS）</source>
        <translation> (TLS)</translation>
    </message>
    <message>
        <source>（未加密）</source>
        <translation> (unencrypted)</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set up</translation>
    </message>
    <message>
        <source>主题前缀</source>
        <translation>Topic prefix</translation>
    </message>
    <message>
        <source>设备标识</source>
        <translation>Device ID</translation>
    </message>
    <message>
        <source>（自动）</source>
        <translation> (automatic)</translation>
    </message>
    <message>
        <source>Home Assistant 自动发现</source>
        <translation>Home Assistant discovery</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>主题：</source>
        <translation>Topic: </translation>
    </message>
    <message>
        <source>停用并从 Home Assistant 移除</source>
        <translation>Disable and remove from Home Assistant</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>演示数据 · 内置模拟，非真实电池组，不计入历史记录</source>
        <translation>Demo data · built-in simulation, not a real pack, not kept in the history</translation>
    </message>
    <message>
        <source>回放数据 · 记录文件回放，不计入历史记录</source>
        <translation>Replayed data · played from a capture file, not kept in the history</translation>
    </message>
    <message>
        <source>充电中</source>
        <translation>Charging</translation>
    </message>
    <message>
        <source>放电中</source>
        <translation>Discharging</translation>
    </message>
    <message>
        <source>待机</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>剩余容量</source>
        <translation>Remaining capacity</translation>
    </message>
    <message>
        <source>预估续航</source>
        <translation>Estimated runtime</translation>
    </message>
    <message>
        <source>总电压</source>
        <translation>Pack voltage</translation>
    </message>
    <message>
        <source>电压 VOLTAGE</source>
        <translation>VOLTAGE</translation>
    </message>
    <message>
        <source>平均 </source>
        <translation>Average </translation>
    </message>
    <message>
        <source> V · 压差 </source>
        <translation> V · difference </translation>
    </message>
    <message>
        <source>电流 CURRENT</source>
        <translation>CURRENT</translation>
    </message>
    <message>
        <source>功率 </source>
        <translation>Power </translation>
    </message>
    <message>
        <source>温度 TEMP</source>
        <translation>TEMPERATURE</translation>
    </message>
    <message>
        <source>最高 </source>
        <translation>Max </translation>
    </message>
    <message>
        <source>功率 POWER</source>
        <translation>POWER</translation>
    </message>
    <message>
        <source>今日放电 </source>
        <translation>Discharged today </translation>
    </message>
    <message>
        <source>运行工况</source>
        <translation>Operating state</translation>
    </message>
    <message>
        <source>待下位机上报（0x15 工况应答）</source>
        <translation>Awaiting the module&apos;s report (0x15 status reply)</translation>
    </message>
    <message>
        <source>充电MOS</source>
        <translation>Charge MOSFET</translation>
    </message>
    <message>
        <source>放电MOS</source>
        <translation>Discharge MOSFET</translation>
    </message>
    <message>
        <source>均衡 </source>
        <translation>Bal. </translation>
    </message>
    <message>
        <source>节</source>
        <translation> cells</translation>
    </message>
    <message>
        <source>均衡</source>
        <translation>Balancing</translation>
    </message>
    <message>
        <source>健康状态 SOH</source>
        <translation>State of health SOH</translation>
    </message>
    <message>
        <source>循环次数</source>
        <translation>Cycle count</translation>
    </message>
    <message>
        <source> / 2000 次</source>
        <translation> / 2000 cycles</translation>
    </message>
    <message>
        <source>待下位机上报</source>
        <translation>Awaiting the module&apos;s report</translation>
    </message>
    <message>
        <source>设计容量</source>
        <translation>Design capacity</translation>
    </message>
    <message>
        <source>满充容量</source>
        <translation>Full-charge capacity</translation>
    </message>
    <message>
        <source>均衡中 </source>
        <translation>Balancing </translation>
    </message>
    <message>
        <source> 节</source>
        <translation> cells</translation>
    </message>
    <message>
        <source>均衡中</source>
        <translation>Balancing</translation>
    </message>
    <message>
        <source>实时趋势</source>
        <translation>Live trend</translation>
    </message>
    <message>
        <source>电压</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>单体电压</source>
        <translation>Cell voltages</translation>
    </message>
    <message>
        <source>正在均衡</source>
        <translation>Balancing</translation>
    </message>
    <message>
        <source>均衡静默</source>
        <translation>Balancing idle</translation>
    </message>
    <message>
        <source> 串</source>
        <translation> cells</translation>
    </message>
</context>
<context>
    <name>InputFile</name>
    <message>
        <source>不存在</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>普通文件</source>
        <translation>a regular file</translation>
    </message>
    <message>
        <source>管道</source>
        <translation>a pipe</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>设备文件</source>
        <translation>a device file</translation>
    </message>
    <message>
        <source>套接字</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>特殊文件</source>
        <translation>a special file</translation>
    </message>
</context>
<context>
    <name>LinkHealthCard</name>
    <message>
        <source>刚刚</source>
        <translation>just now</translation>
    </message>
    <message>
        <source> 秒前</source>
        <translation> s ago</translation>
    </message>
    <message>
        <source>接收字节</source>
        <translation>Bytes received</translation>
    </message>
    <message>
        <source>有效消息</source>
        <translation>Valid messages</translation>
    </message>
    <message>
        <source>有效帧</source>
        <translation>Valid frames</translation>
    </message>
    <message>
        <source>丢弃消息</source>
        <translation>Dropped messages</translation>
    </message>
    <message>
        <source>CRC 失败</source>
        <translation>CRC failures</translation>
    </message>
    <message>
        <source>丢弃字节</source>
        <translation>Discarded bytes</translation>
    </message>
    <message>
        <source>Modbus 应答</source>
        <translation>Modbus replies</translation>
    </message>
    <message>
        <source>Modbus 拒收</source>
        <translation>Modbus rejects</translation>
    </message>
    <message>
        <source>BLE 重连</source>
        <translation>BLE reconnects</translation>
    </message>
    <message>
        <source>最新数据</source>
        <translation>Latest data</translation>
    </message>
    <message>
        <source>每秒</source>
        <translation>Per second</translation>
    </message>
    <message>
        <source>链路健康</source>
        <translation>Link health</translation>
    </message>
    <message>
        <source>本次连接累计</source>
        <translation>Since connecting</translation>
    </message>
</context>
<context>
    <name>MqttBrokerForm</name>
    <message>
        <source>MQTT 服务器</source>
        <translation>MQTT broker</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>例如 mqtt.example.com</source>
        <translation>e.g. mqtt.example.com</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Topic</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>已保存</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>未设置</source>
        <translation>Not set</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>未找到系统凭据存储：密码只在本次运行期间保留，重启后需重新输入。</source>
        <translation>No system credential store found: the password is kept for this run only and must be entered again after a restart.</translation>
    </message>
    <message>
        <source>TLS 加密</source>
        <translation>TLS encryption</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>TLS 已关闭：连接将不加密，用户名、密码和数据会以明文传输，仅可用于可信的局域网。</source>
        <translation>TLS is off: the connection is not encrypted and the user name, password and data travel in plain text. Use this only on a trusted local network.</translation>
    </message>
</context>
<context>
    <name>MqttClient</name>
    <message>
        <source>证书与服务器地址不符</source>
        <translation>the certificate does not match the broker&apos;s address</translation>
    </message>
    <message>
        <source>证书已过期</source>
        <translation>the certificate has expired</translation>
    </message>
    <message>
        <source>证书尚未生效</source>
        <translation>the certificate is not valid yet</translation>
    </message>
    <message>
        <source>证书已吊销</source>
        <translation>the certificate has been revoked</translation>
    </message>
    <message>
        <source>证书不受信任</source>
        <translation>the certificate is not trusted</translation>
    </message>
    <message>
        <source>连接 MQTT…</source>
        <translation>Connecting to MQTT…</translation>
    </message>
    <message>
        <source>MQTT 已连接（等待数据…）</source>
        <translation>MQTT connected (waiting for data…)</translation>
    </message>
    <message>
        <source> · 未加密</source>
        <translation> · unencrypted</translation>
    </message>
    <message>
        <source>已订阅 </source>
        <translation>Subscribed to </translation>
    </message>
    <message>
        <source>MQTT 拒绝 code=%1</source>
        <translation>MQTT refused, code=%1</translation>
    </message>
    <message>
        <source>MQTT 断开</source>
        <translation>MQTT disconnected</translation>
    </message>
    <message>
        <source>MQTT 未设置服务器地址</source>
        <translation>MQTT broker address not set</translation>
    </message>
    <message>
        <source>MQTT 协议错误：%1，已断开</source>
        <translation>MQTT protocol error: %1, disconnected</translation>
    </message>
    <message>
        <source>MQTT 设置无效（用户名、密码或遗嘱过长）</source>
        <translation>MQTT settings invalid (user name, password or last will too long)</translation>
    </message>
    <message>
        <source>MQTT 数据包长度字段无效，已断开</source>
        <translation>MQTT packet length field invalid, disconnected</translation>
    </message>
    <message>
        <source>MQTT 数据包超过 1 MiB，已断开</source>
        <translation>MQTT packet larger than 1 MiB, disconnected</translation>
    </message>
    <message>
        <source>连接确认前收到消息</source>
        <translation>a message before the connection acknowledgement</translation>
    </message>
    <message>
        <source>连接确认前收到订阅确认</source>
        <translation>a subscription acknowledgement before the connection acknowledgement</translation>
    </message>
    <message>
        <source>连接确认前收到其他数据包</source>
        <translation>another packet before the connection acknowledgement</translation>
    </message>
    <message>
        <source>重复的连接确认</source>
        <translation>a repeated connection acknowledgement</translation>
    </message>
    <message>
        <source>连接确认长度无效</source>
        <translation>invalid connection acknowledgement length</translation>
    </message>
    <message>
        <source>MQTT 主题过长</source>
        <translation>MQTT topic too long</translation>
    </message>
    <message>
        <source>MQTT 订阅被拒绝 </source>
        <translation>MQTT subscription refused: </translation>
    </message>
    <message>
        <source>MQTT 连接失败：服务器关闭了连接</source>
        <translation>MQTT connection failed: the broker closed the connection</translation>
    </message>
    <message>
        <source>MQTT 连接失败：找不到服务器</source>
        <translation>MQTT connection failed: broker not found</translation>
    </message>
    <message>
        <source>MQTT 连接失败：服务器拒绝连接</source>
        <translation>MQTT connection failed: the broker refused the connection</translation>
    </message>
    <message>
        <source>MQTT 连接超时</source>
        <translation>MQTT connection timed out</translation>
    </message>
    <message>
        <source>MQTT 加密握手失败</source>
        <translation>MQTT TLS handshake failed</translation>
    </message>
    <message>
        <source>MQTT 连接失败：网络错误</source>
        <translation>MQTT connection failed: network error</translation>
    </message>
    <message>
        <source>MQTT 证书验证失败：%1，已断开</source>
        <translation>MQTT certificate check failed: %1, disconnected</translation>
    </message>
</context>
<context>
    <name>MqttGateway</name>
    <message>
        <source>网关未启用</source>
        <translation>Gateway off</translation>
    </message>
    <message>
        <source>网关连接 MQTT…</source>
        <translation>Gateway connecting to MQTT…</translation>
    </message>
    <message>
        <source>网关在线：发布到 %1</source>
        <translation>Gateway online: publishing to %1</translation>
    </message>
    <message>
        <source>网关已连接 MQTT，等待模块数据</source>
        <translation>Gateway connected to MQTT, waiting for module data</translation>
    </message>
    <message>
        <source>网关与 MQTT 的连接中断（%1），稍后重试</source>
        <translation>Gateway lost its MQTT connection (%1), retrying shortly</translation>
    </message>
    <message>
        <source>网关正在移除 Home Assistant 设备…</source>
        <translation>Gateway removing the Home Assistant device…</translation>
    </message>
</context>
<context>
    <name>PackConfigCard</name>
    <message>
        <source>电芯组基础参数</source>
        <translation>Pack configuration</translation>
    </message>
    <message>
        <source>请先填全化学类型 / 容量 / 串数 / 并数</source>
        <translation>Fill in chemistry / capacity / series / parallel first</translation>
    </message>
    <message>
        <source>模块状态</source>
        <translation>Module state</translation>
    </message>
    <message>
        <source>未读取</source>
        <translation>Not read</translation>
    </message>
    <message>
        <source>已配置</source>
        <translation>Configured</translation>
    </message>
    <message>
        <source>未配置（需下发）</source>
        <translation>Not configured (needs writing)</translation>
    </message>
    <message>
        <source>模块识别串数</source>
        <translation>Cells detected by the module</translation>
    </message>
    <message>
        <source>未识别</source>
        <translation>Not detected</translation>
    </message>
    <message>
        <source>化学类型</source>
        <translation>Chemistry</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>额定容量</source>
        <translation>Rated capacity</translation>
    </message>
    <message>
        <source>串数</source>
        <translation>Cells in series</translation>
    </message>
    <message>
        <source>并数</source>
        <translation>Parallel strings</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>写入模块</source>
        <translation>Write to module</translation>
    </message>
    <message>
        <source>模拟数据源下无模块可读写，请先切到 BLE / 串口 / MQTT 并连接</source>
        <translation>The simulation has no module to read or write: switch to BLE / serial / MQTT and connect first</translation>
    </message>
    <message>
        <source>0x20 载荷 5B：化学类型 · 容量(0.1Ah 大端) · 串数 · 并数；写入后自动回读 0x21 校验</source>
        <translation>0x20 payload, 5 bytes: chemistry · capacity (0.1 Ah, big-endian) · series · parallel; read back through 0x21 after writing, as a check</translation>
    </message>
    <message>
        <source>参数配置文件</source>
        <translation>Parameter profiles</translation>
    </message>
</context>
<context>
    <name>ParamProfileDialog</name>
    <message>
        <source>写入配置文件前请核对</source>
        <translation>Check before writing the profile</translation>
    </message>
    <message>
        <source> · 保存于 </source>
        <translation> · saved </translation>
    </message>
    <message>
        <source>模拟数据源下无模块可比较或写入；表单已显示配置文件的值。</source>
        <translation>The simulation has no module to compare with or write to; the forms show the profile&apos;s values.</translation>
    </message>
    <message>
        <source>当前数据来源不能读写模块参数（需 USB 串口或 BLE）；表单已显示配置文件的值。</source>
        <translation>The current data source cannot read or write module parameters (that needs USB serial or BLE); the forms show the profile&apos;s values.</translation>
    </message>
    <message>
        <source>正在读取模块当前参数（0x21 / 0x24）以比较…</source>
        <translation>Reading the module&apos;s current parameters (0x21 / 0x24) to compare…</translation>
    </message>
    <message>
        <source>模块参数与配置文件一致，无需写入。</source>
        <translation>The module&apos;s parameters match the profile; nothing to write.</translation>
    </message>
    <message>
        <source> 项与模块不同，确认后</source>
        <translation> settings differ from the module. Once confirmed, </translation>
    </message>
    <message>
        <source>先写基础参数（0x20），再读回并写保护参数（0x23），每步回读核对：</source>
        <translation>the basic parameters (0x20) are written first, then read back, then the protection parameters (0x23) are written, each step checked by reading back:</translation>
    </message>
    <message>
        <source>写入基础参数（0x20）并回读核对（保护参数随后读回，不同则一并写入）：</source>
        <translation>the basic parameters (0x20) are written and checked by reading back (the protection parameters are read back next and written too if they differ):</translation>
    </message>
    <message>
        <source>写入保护参数（0x23）并回读核对：</source>
        <translation>the protection parameters (0x23) are written and checked by reading back:</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认写入</source>
        <translation>Confirm write</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>确认写入（</source>
        <translation>Confirm write (</translation>
    </message>
    <message>
        <source> 项）</source>
        <translation> settings)</translation>
    </message>
</context>
<context>
    <name>ParamProfilePanel</name>
    <message>
        <source>保存为</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>配置文件名称</source>
        <translation>Profile name</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>配置文件</source>
        <translation>Profiles</translation>
    </message>
    <message>
        <source>暂无配置文件</source>
        <translation>No profiles yet</translation>
    </message>
    <message>
        <source>载入</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>配置文件保存电芯组基础参数与 12 项保护阈值（均为模块读回值）；载入后先列出差异，确认后才写入模块。目录：</source>
        <translation>A profile holds the pack configuration and the 12 protection thresholds (all as read back from the module); loading one lists the differences first and writes to the module only once confirmed. Folder: </translation>
    </message>
    <message>
        <source>其他位置</source>
        <translation>Other location</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save as…</translation>
    </message>
    <message>
        <source>打开文件…</source>
        <translation>Open file…</translation>
    </message>
    <message>
        <source>保存参数配置文件</source>
        <translation>Save parameter profile</translation>
    </message>
    <message>
        <source>参数配置文件 (*.json)</source>
        <translation>Parameter profiles (*.json)</translation>
    </message>
    <message>
        <source>载入参数配置文件</source>
        <translation>Load parameter profile</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>ProfileCard</name>
    <message>
        <source>用户档案</source>
        <translation>User profile</translation>
    </message>
    <message>
        <source>本机</source>
        <translation>This computer</translation>
    </message>
    <message>
        <source>档案 ID</source>
        <translation>Profile ID</translation>
    </message>
    <message>
        <source>设备别名</source>
        <translation>Device alias</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>以上仅存于本机，用于区分设备；容量/串数等规格一律取上卡模块上报值。</source>
        <translation>Kept on this computer only, to tell devices apart; capacity, cell count and the other ratings always come from the module&apos;s report in the card above.</translation>
    </message>
    <message>
        <source>例如：1号储能柜 / 主电池组</source>
        <translation>e.g. Storage cabinet 1 / Main pack</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>ProtField</name>
    <message>
        <source>（</source>
        <translation> (</translation>
    </message>
    <message>
        <source>）</source>
        <translation>)</translation>
    </message>
</context>
<context>
    <name>ProtTile</name>
    <message>
        <source>未读回</source>
        <translation>Not read back</translation>
    </message>
    <message>
        <source>连接模块后读取（0x24）</source>
        <translation>Read once a module is connected (0x24)</translation>
    </message>
</context>
<context>
    <name>QtBleAdapter</name>
    <message>
        <source>蓝牙未开启</source>
        <translation>Bluetooth is off</translation>
    </message>
    <message>
        <source>蓝牙适配器无效</source>
        <translation>invalid Bluetooth adapter</translation>
    </message>
    <message>
        <source>本机不支持 BLE 搜索</source>
        <translation>this computer cannot search for BLE devices</translation>
    </message>
    <message>
        <source>定位服务未开启</source>
        <translation>location services are off</translation>
    </message>
    <message>
        <source>缺少蓝牙权限</source>
        <translation>no Bluetooth permission</translation>
    </message>
    <message>
        <source>蓝牙服务不可用</source>
        <translation>Bluetooth service unavailable</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>远端设备不可达</source>
        <translation>remote device unreachable</translation>
    </message>
    <message>
        <source>通讯出错</source>
        <translation>communication error</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>connection failed</translation>
    </message>
    <message>
        <source>设备断开了连接</source>
        <translation>the device closed the connection</translation>
    </message>
    <message>
        <source>设备拒绝授权</source>
        <translation>the device refused authorisation</translation>
    </message>
</context>
<context>
    <name>ReplayLink</name>
    <message>
        <source>极速</source>
        <translation>full speed</translation>
    </message>
    <message>
        <source>回放失败：请先选择记录文件</source>
        <translation>Replay failed: choose a capture file first</translation>
    </message>
    <message>
        <source>无法打开记录文件</source>
        <translation>cannot open the capture file</translation>
    </message>
    <message>
        <source>正在读取记录文件：%1</source>
        <translation>Reading capture file: %1</translation>
    </message>
    <message>
        <source>经管道读入的记录文件超过 %1 MiB</source>
        <translation>capture file read through a pipe exceeds %1 MiB</translation>
    </message>
    <message>
        <source>读取管道失败</source>
        <translation>reading the pipe failed</translation>
    </message>
    <message>
        <source>管道中没有数据</source>
        <translation>no data in the pipe</translation>
    </message>
    <message>
        <source>回放失败：%1 · %2</source>
        <translation>Replay failed: %1 · %2</translation>
    </message>
    <message>
        <source>回放中：%1 · %2</source>
        <translation>Replaying: %1 · %2</translation>
    </message>
    <message>
        <source>回放结束：共 %1 条</source>
        <translation>Replay finished: %1 records</translation>
    </message>
    <message>
        <source>（文件末尾不完整，已回放到最后一条完整记录）</source>
        <translation> (the end of the file is incomplete; replayed up to the last complete record)</translation>
    </message>
</context>
<context>
    <name>ReplayPicker</name>
    <message>
        <source>极速</source>
        <translation>Full speed</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>暂无记录文件</source>
        <translation>No capture files yet</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>回放</source>
        <translation>Replay</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>选择回放记录文件</source>
        <translation>Choose a capture to replay</translation>
    </message>
    <message>
        <source>记录文件 (*.kbcap)</source>
        <translation>Captures (*.kbcap)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>SafetyPage</name>
    <message>
        <source>安全保护参数</source>
        <translation>Protection parameters</translation>
    </message>
    <message>
        <source>配置文件的值（待确认写入）</source>
        <translation>Profile values (awaiting confirmation)</translation>
    </message>
    <message>
        <source>模型库缺省值（未从模块读回）</source>
        <translation>Library defaults (not read back from the module)</translation>
    </message>
    <message>
        <source>模块当前生效值（0x24 已读回）</source>
        <translation>Values in effect on the module (read back via 0x24)</translation>
    </message>
    <message>
        <source>设备备份 </source>
        <translation>Device backup </translation>
    </message>
    <message>
        <source>可用</source>
        <translation>available</translation>
    </message>
    <message>
        <source>不可用</source>
        <translation>unavailable</translation>
    </message>
    <message>
        <source>点「读取」可拉取模块当前阈值；点「写入」下发新值</source>
        <translation>Click “Read” to fetch the module&apos;s current thresholds, “Write settings” to send new values</translation>
    </message>
    <message>
        <source>范围：OV 2000–4500mV · UV 1500–3500mV · 温度 -40–120℃ · 均衡 1500–4500mV · OCC 1–300A · OCD 1–400A；过充恢复必须 &lt; OV，过放恢复必须 &gt; UV。写入后模块备份旧版、落盘 EEPROM 并重刷 AFE，约 1 秒后重启。</source>
        <translation>Ranges: OV 2000–4500 mV · UV 1500–3500 mV · temperature -40–120 °C · balancing 1500–4500 mV · OCC 1–300 A · OCD 1–400 A; the overcharge recovery must be below OV, the over-discharge recovery above UV. After a write the module backs up the old version, stores the new one in EEPROM and reprograms the AFE, then restarts after about 1 s.</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>写入配置</source>
        <translation>Write settings</translation>
    </message>
    <message>
        <source>配置文件</source>
        <translation>Profiles</translation>
    </message>
    <message>
        <source>恢复上一版</source>
        <translation>Restore previous</translation>
    </message>
    <message>
        <source>恢复上一版参数</source>
        <translation>Restore the previous parameters</translation>
    </message>
    <message>
        <source>将发 0x25 让设备回放闪存中的上一版参数并重启，期间数据会短暂中断。</source>
        <translation>Sends 0x25: the device restores the previous parameters from its flash memory and restarts; the data stops briefly meanwhile.</translation>
    </message>
    <message>
        <source>

注意：设备未回报备份可用标志，可能回「不支持」。</source>
        <translation>

Note: the device has not reported a backup as available and may answer “not supported”.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认恢复</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>参数配置文件</source>
        <translation>Parameter profiles</translation>
    </message>
</context>
<context>
    <name>SamplingCard</name>
    <message>
        <source>采样与提醒</source>
        <translation>Sampling and reminders</translation>
    </message>
    <message>
        <source>数据采样间隔</source>
        <translation>Sampling interval</translation>
    </message>
    <message>
        <source>异常推送提醒</source>
        <translation>Alarm notifications</translation>
    </message>
    <message>
        <source>夜间静默 (23:00-7:00)</source>
        <translation>Quiet at night (23:00-7:00)</translation>
    </message>
    <message>
        <source>语言 / Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System</translation>
    </message>
</context>
<context>
    <name>SerialLink</name>
    <message>
        <source>串口打开失败：</source>
        <translation>Serial port failed to open: </translation>
    </message>
    <message>
        <source>串口已打开（等待数据…）</source>
        <translation>Serial port open (waiting for data…)</translation>
    </message>
    <message>
        <source>串口连接断开：</source>
        <translation>Serial connection lost: </translation>
    </message>
    <message>
        <source>串口不存在</source>
        <translation>the port does not exist</translation>
    </message>
    <message>
        <source>无权访问（串口被占用或权限不足）</source>
        <translation>access denied (port in use or insufficient permissions)</translation>
    </message>
    <message>
        <source>串口已被打开</source>
        <translation>the port is already open</translation>
    </message>
    <message>
        <source>设备已拔出或不可用</source>
        <translation>device unplugged or unavailable</translation>
    </message>
    <message>
        <source>读取失败（设备已断开）</source>
        <translation>read failed (device disconnected)</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>write failed</translation>
    </message>
    <message>
        <source>串口不支持所需设置</source>
        <translation>the port does not support the required settings</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>the port is not open</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>unknown error</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>参数刷写</source>
        <translation>Writing parameters</translation>
    </message>
    <message>
        <source>高级设置</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>运行控制（充电管 / 放电管 / GCD / 均衡）+ 安全保护参数配置。</source>
        <translation>Run control (charge MOSFET / discharge MOSFET / GCD / balancing) and the protection parameters.</translation>
    </message>
    <message>
        <source>运行控制 / 安全保护参数</source>
        <translation>Run control / protection parameters</translation>
    </message>
    <message>
        <source>进入</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>BMS 实时监测 · v</source>
        <translation>BMS Live Monitor · v</translation>
    </message>
    <message>
        <source>通讯协议 </source>
        <translation>Protocol </translation>
    </message>
    <message>
        <source> · BLE 说明 6.3</source>
        <translation> · BLE notes 6.3</translation>
    </message>
    <message>
        <source>联系方式</source>
        <translation>Contact</translation>
    </message>
</context>
<context>
    <name>SourceCard</name>
    <message>
        <source>数据来源</source>
        <translation>Data source</translation>
    </message>
    <message>
        <source>模拟数据（内置演示）</source>
        <translation>Simulation (built-in demo)</translation>
    </message>
    <message>
        <source>蓝牙 BLE 直连下位机</source>
        <translation>Bluetooth LE, direct to the module</translation>
    </message>
    <message>
        <source>WiFi · MQTT 订阅（wss）</source>
        <translation>Wi-Fi · MQTT subscription (wss)</translation>
    </message>
    <message>
        <source>USB 串口 · Modbus-RTU</source>
        <translation>USB serial · Modbus-RTU</translation>
    </message>
    <message>
        <source>回放记录文件</source>
        <translation>Replay capture file</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>检测到 </source>
        <translation>Found </translation>
    </message>
    <message>
        <source> 个串口</source>
        <translation> serial ports</translation>
    </message>
    <message>
        <source>（未检测到：请确认下位机已上电、USB 数据线连接、驱动已安装）</source>
        <translation> (none found: check that the module is powered, the USB cable is connected and the driver is installed)</translation>
    </message>
    <message>
        <source>连接状态</source>
        <translation>Connection</translation>
    </message>
</context>
<context>
    <name>SrcRow</name>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
</context>
<context>
    <name>StaleBanner</name>
    <message>
        <source>，以下为回放的最后数值</source>
        <translation>; below are the last replayed values</translation>
    </message>
    <message>
        <source>连接失败：自 </source>
        <translation>Connection failed: since </translation>
    </message>
    <message>
        <source>连接已断开：自 </source>
        <translation>Connection lost: since </translation>
    </message>
    <message>
        <source> 起 · </source>
        <translation> · </translation>
    </message>
    <message>
        <source>，以下为最后收到的数值</source>
        <translation>; below are the last values received</translation>
    </message>
    <message>
        <source>数据已停滞：自 </source>
        <translation>Data stalled since </translation>
    </message>
    <message>
        <source> 起未收到新数据，以下为最后收到的数值</source>
        <translation> — nothing new has arrived; below are the last values received</translation>
    </message>
    <message>
        <source>详细信息：</source>
        <translation>Details: </translation>
    </message>
</context>
<context>
    <name>StorageCard</name>
    <message>
        <source>数据存储</source>
        <translation>Data storage</translation>
    </message>
    <message>
        <source>存储后端</source>
        <translation>Storage backend</translation>
    </message>
    <message>
        <source>已归档采样点</source>
        <translation>Archived samples</translation>
    </message>
    <message>
        <source> 条</source>
        <translation> records</translation>
    </message>
    <message>
        <source>告警记录</source>
        <translation>Alarm records</translation>
    </message>
    <message>
        <source>设备档案</source>
        <translation>Device profiles</translation>
    </message>
    <message>
        <source>1 台</source>
        <translation>1 device</translation>
    </message>
    <message>
        <source>电芯记录</source>
        <translation>Cell records</translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>清空历史数据</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <source>导出电芯记录</source>
        <translation>Export cell records</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
</context>
<context>
    <name>TrendChart</name>
    <message>
        <source>数据采集中…</source>
        <translation>Collecting data…</translation>
    </message>
</context>
<context>
    <name>Updater</name>
    <message>
        <source>检查失败：</source>
        <translation>Check failed: </translation>
    </message>
    <message>
        <source>更新地址不是 https，已拒绝：%1</source>
        <translation>The update address is not https, refused: %1</translation>
    </message>
    <message>
        <source>下载地址不是 https，已拒绝：%1</source>
        <translation>The download address is not https, refused: %1</translation>
    </message>
    <message>
        <source>更新清单被重定向到非 https 地址，已拒绝</source>
        <translation>The update manifest was redirected to a non-https address, refused</translation>
    </message>
    <message>
        <source>下载地址被重定向到非 https 地址，已拒绝</source>
        <translation>The download was redirected to a non-https address, refused</translation>
    </message>
    <message>
        <source>更新清单的 sha256 不是 64 位十六进制数</source>
        <translation>The manifest&apos;s sha256 is not 64 hexadecimal digits</translation>
    </message>
    <message>
        <source>下载文件校验失败（sha256 不一致），已删除</source>
        <translation>The download failed its check (sha256 mismatch) and was deleted</translation>
    </message>
    <message>
        <source>下载文件超过 %1 MiB，已停止并删除</source>
        <translation>The download exceeded %1 MiB; stopped and deleted</translation>
    </message>
    <message>
        <source>
清单未提供 sha256，文件未经校验。</source>
        <translation>
The manifest gives no sha256; the file was not checked.</translation>
    </message>
    <message>
        <source>更新清单超过 %1 KiB，已拒绝</source>
        <translation>The update manifest exceeds %1 KiB, refused</translation>
    </message>
    <message>
        <source>连接超时（%1 秒没有收到数据）</source>
        <translation>Connection timed out (no data for %1 s)</translation>
    </message>
    <message>
        <source>下载超时（%1 秒没有收到数据），已停止并删除</source>
        <translation>Download timed out (no data for %1 s); stopped and deleted</translation>
    </message>
    <message>
        <source>已取消检查更新</source>
        <translation>Update check cancelled</translation>
    </message>
    <message>
        <source>已取消下载，未保存任何文件</source>
        <translation>Download cancelled, nothing was saved</translation>
    </message>
    <message>
        <source>正在检查更新…</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>更新清单格式不正确（不是合法 JSON）</source>
        <translation>The update manifest is malformed (not valid JSON)</translation>
    </message>
    <message>
        <source>更新清单缺少 version 字段</source>
        <translation>The update manifest has no version field</translation>
    </message>
    <message>
        <source>已是最新版本 v%1</source>
        <translation>Up to date: v%1</translation>
    </message>
    <message>
        <source>清单里没有本平台的下载地址（v%1）</source>
        <translation>The manifest has no download for this platform (v%1)</translation>
    </message>
    <message>
        <source>无法写入下载文件：</source>
        <translation>Cannot write the download: </translation>
    </message>
    <message>
        <source>发现新版本 v%1，正在下载…</source>
        <translation>New version v%1 found, downloading…</translation>
    </message>
    <message>
        <source>正在下载 v%1 … %2%</source>
        <translation>Downloading v%1 … %2%</translation>
    </message>
    <message>
        <source>下载失败：</source>
        <translation>Download failed: </translation>
    </message>
    <message>
        <source>下载文件不完整（%1 字节）</source>
        <translation>The download is incomplete (%1 bytes)</translation>
    </message>
    <message>
        <source>新版本 v%1 已下载到：%2
请关闭本程序后运行它完成更新（当前 v%3）。</source>
        <translation>New version v%1 downloaded to: %2
Close this program and run it to finish the update (current v%3).</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Kestrelon · BMS 实时监测</source>
        <translation>Kestrelon · BMS Live Monitor</translation>
    </message>
    <message>
        <source>数据停滞 · </source>
        <translation>Data stalled · </translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>总览</source>
        <translation>Overview</translation>
    </message>
    <message>
        <source>电芯</source>
        <translation>Cells</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>告警</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
</context>
</TS>
