// The device key row: the password field with 保存并测试, the clear button
// while a key is saved, the identity the console holds, what the connection
// test said, and whether the studio's own catalog key is there too.
import type { IdentityStatus } from "../bridge/replies";
import type { RuntimeId } from "../bridge/runtime";
import { FailureExplained } from "../lib/failure/FailureExplained";
import type { ConnectionResult } from "./connectionTest";
import type { DeviceKey } from "./useDeviceKey";

function identityText(status: IdentityStatus | null): string {
  if (status === null) return "身份状态读取中…";
  return status.cmdcenter ? "✅ 已配置设备身份" : "未配置设备身份（神经图/命令审批等受控功能需要）";
}

// The device key above is the cmdcenter one; the studio's catalog reads with a key of its own.
function readIdentityText(status: IdentityStatus): string {
  return status.capabilities_read
    ? "能力目录身份（capabilities_read）：✅ 已配置"
    : "能力目录身份（capabilities_read）：未配置——「能力编排」的目录与计划预览要用它；它不是上面的设备 Key，由企业启动器注入或放进本机设置目录的 capabilities_read.key";
}

function ConnectionNote({ connection, runtime }: { connection: ConnectionResult; runtime: RuntimeId }) {
  return (
    <div className={`orvd-field-note orvd-conn-note ${connection.ok ? "orvd-tone-green" : "orvd-tone-red"}`} role="alert" data-testid="orvd-conn-note">
      {connection.failure ? (
        <FailureExplained text={connection.failure} context={{ asked: "神经星环快照", identity: "cmdcenter", runtime }}>
          {connection.text}
        </FailureExplained>
      ) : (
        connection.text
      )}
    </div>
  );
}

export function DeviceKeyField({ deviceKey: key, runtime }: { deviceKey: DeviceKey; runtime: RuntimeId }) {
  return (
    <>
      <div className="orvd-conn-row">
        <label className="orvd-label" htmlFor="orvd-identity-key">
          设备 Key{" "}
        </label>
        <input
          id="orvd-identity-key"
          className="orvd-field"
          data-testid="orvd-identity-key"
          type="password"
          autoComplete="off"
          spellCheck={false}
          size={38}
          placeholder="粘贴管理台签发的设备 Key（选填）"
          value={key.text}
          onChange={(e) => key.setText(e.target.value)}
        />
        <button
          type="button"
          className="orvd-btn orvd-btn-primary"
          data-testid="orvd-identity-save"
          disabled={key.text.trim() === "" || key.testing}
          onClick={() => void key.save()}
        >
          {key.testing ? "正在连接测试…" : "保存并测试"}
        </button>
        {key.identity?.cmdcenter && (
          <button type="button" className="orvd-btn orvd-btn-danger" data-testid="orvd-identity-clear" onClick={() => void key.clear()}>
            清除本机 Key
          </button>
        )}
        <span className="orvd-identity-state" data-testid="orvd-identity-state">
          {identityText(key.identity)}
        </span>
      </div>
      {key.connection && <ConnectionNote connection={key.connection} runtime={runtime} />}
      {key.identity && (
        <div className="orvd-note" data-testid="orvd-identity-read-state">
          {readIdentityText(key.identity)}
        </div>
      )}
    </>
  );
}
