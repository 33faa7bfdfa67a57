import type { Message } from "./caoApi";
import { roleLabel } from "./labels";

/** The project's group chat: an agent by its role, a person by name. */
export function GroupChat({ messages }: { messages: readonly Message[] }) {
  return (
    <section className="cao-section">
      <h4>💬 群聊记录（网页端 @角色 可派工回话）</h4>
      <div className="cao-messages" data-testid="cao-messages">
        {messages.map((m, i) => (
          <div key={String(m.id ?? i)} className="cao-message">
            {m.sender === "agent" ? <b className="cao-agent">{roleLabel(m.role)}</b> : <b>{m.sender_name || "用户"}</b>} {m.content}
          </div>
        ))}
      </div>
    </section>
  );
}
